#include "widgets/GlitchOscilloscope.h"

#include "engine/KorvaxProcessor.h"

GlitchOscilloscope::GlitchOscilloscope (KorvaxProcessor& processorToShow) : processor (processorToShow)
{
    startTimer (timerPeriodMs);
}

GlitchOscilloscope::~GlitchOscilloscope() { stopTimer(); }
void GlitchOscilloscope::paint (juce::Graphics&) {}
void GlitchOscilloscope::updateWaveformPath() {}
void GlitchOscilloscope::timerCallback() { updateWaveformPath(); repaint(); }
