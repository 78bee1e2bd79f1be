#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/DisplayRefresh.h"

#include <array>

class KorvaxProcessor;

/**
    Draws the processor's last 512 output samples as a glowing trace, rebuilt every 33 ms in
    storage order (no trigger, no rotation to the write position). Alone it runs its own timer;
    an owner that shows several displays can drive it from its timer instead (Refresh::byOwner),
    so a window at rest wakes once per period rather than once per display.
*/
class GlitchOscilloscope final : public juce::Component
{
public:
    using Refresh = DisplayRefresh::Refresh;

    explicit GlitchOscilloscope (KorvaxProcessor& processorToShow, Refresh refreshBy = Refresh::ownTimer);
    ~GlitchOscilloscope() override;

    void paint (juce::Graphics&) override;

    /** One tick of the display: rebuilds the trace and repaints the widget, only when the samples
        or the size changed. Returns whether it repainted. */
    bool refresh();

    /** For an owner's timer of another period: counts the time gone by and refreshes once for
        every whole period of this display. */
    void advance (int elapsedMs);

    /** Rebuilds waveformPath from the processor's ring for the current size, without repainting.
        Returns false, leaving the path alone, when neither the samples nor the size changed. */
    bool updateWaveformPath();

    static constexpr int numSamples = 512;
    static constexpr float traceAmplitude = 0.88f;
    static constexpr int timerPeriodMs = 33;

    juce::Path waveformPath;

private:
    KorvaxProcessor& processor;

    // What the current path was built from: an unchanged trace needs no repaint, which keeps an
    // idle editor cheap.
    std::array<float, numSamples> shownSamples {};
    juce::Rectangle<int> shownBounds;
    bool hasShownTrace = false;

    // Last, so its timer stops before anything it refreshes goes.
    DisplayRefresh refresher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchOscilloscope)
};
