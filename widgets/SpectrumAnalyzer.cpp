#include "widgets/SpectrumAnalyzer.h"

#include "engine/KorvaxProcessor.h"

SpectrumAnalyzer::SpectrumAnalyzer (KorvaxProcessor& processorToShow)
    : displayLevels ((size_t) numDisplayPoints, 0.0f), processor (processorToShow)
{
    startTimer (timerPeriodMs);
}

SpectrumAnalyzer::~SpectrumAnalyzer() { stopTimer(); }
void SpectrumAnalyzer::paint (juce::Graphics&) {}
void SpectrumAnalyzer::updateSpectrumPath() {}
void SpectrumAnalyzer::timerCallback() { updateSpectrumPath(); repaint(); }
