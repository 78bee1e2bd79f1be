#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RefreshedDisplay.h"
#include "widgets/TraceColumns.h"

#include <array>

class KorvaxProcessor;

/**
    Draws the processor's last 512 output samples as a glowing trace, rebuilt every 33 ms in
    storage order (no trigger, no rotation to the write position); the trace is rebuilt only
    when the samples or the size changed (see RefreshedDisplay).
*/
class GlitchOscilloscope final : public RefreshedDisplay
{
public:
    explicit GlitchOscilloscope (KorvaxProcessor& processorToShow, Refresh refreshBy = Refresh::ownTimer);
    ~GlitchOscilloscope() override;

    /** Rebuilds waveformPath from the processor's ring for the current size, without repainting.
        Returns false, leaving the path alone, when neither the samples nor the size changed. */
    bool updateWaveformPath();

    static constexpr int numSamples = 512;
    static constexpr float traceAmplitude = 0.88f;
    static constexpr int timerPeriodMs = 33;

    juce::Path waveformPath;

private:
    void paintBackdrop (juce::Graphics&) override;
    void drawMoving (juce::Image::BitmapData& pixels, float pixelScale) override;
    void paintOverlay (juce::Graphics&) override;
    bool takeNewPicture() override { return updateWaveformPath(); }
    juce::Range<float> getMovingHeights() const override;

    KorvaxProcessor& processor;

    /** The glow's pen, in design units. */
    static constexpr float widestPen = 6.0f;

    // What the current path was built from: an unchanged trace needs no repaint, which keeps an
    // idle editor cheap.
    std::array<float, numSamples> shownSamples {};
    juce::Rectangle<int> shownBounds;
    bool hasShownTrace = false;
    /** The trace as it is drawn, built from the path at each repaint. */
    TraceColumns traceColumns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchOscilloscope)
};
