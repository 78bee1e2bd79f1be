#include "widgets/TempoSyncBar.h"

TempoSyncBar::TempoSyncBar() = default;
TempoSyncBar::~TempoSyncBar() = default;
void TempoSyncBar::mouseDown (const juce::MouseEvent&) {}
void TempoSyncBar::paint (juce::Graphics&) {}
float TempoSyncBar::getCellWidth() const noexcept { return ((float) getWidth() - 4.0f) / (float) numDivisions; }
