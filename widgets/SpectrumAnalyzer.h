#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/DisplayRefresh.h"

#include <vector>

class KorvaxProcessor;

/**
    Draws the processor's published spectrum on a log frequency axis (20 Hz to 20 kHz). Polls
    spectrumReady every 50 ms and takes each frame once; between frames the last curve stays.
    Alone it runs its own timer; an owner that shows several displays can drive it from its
    timer instead (Refresh::byOwner).
*/
class SpectrumAnalyzer final : public juce::Component
{
public:
    using Refresh = DisplayRefresh::Refresh;

    explicit SpectrumAnalyzer (KorvaxProcessor& processorToShow, Refresh refreshBy = Refresh::ownTimer);
    ~SpectrumAnalyzer() override;

    void paint (juce::Graphics&) override;

    /** Takes a waiting frame, if any, and rebuilds the curve for the current size.
        Returns whether a frame was taken. */
    bool updateSpectrumPath();

    /** One poll of the display: takes a waiting frame and repaints the widget, only when the frame
        changed the curve (a frame of silence after silence draws nothing new). Returns whether it
        repainted. */
    bool refresh();

    /** For an owner's timer of another period: counts the time gone by and refreshes once for
        every whole period of this display, so the curve keeps its own rate. */
    void advance (int elapsedMs);

    /** The frequency of bin numSourceBins: half the processor's sample rate. */
    double getTopBinFrequencyHz() const noexcept;

    static constexpr int numDisplayPoints = 256;
    static constexpr int numSourceBins = 512;
    static constexpr float lowestFrequencyHz = 20.0f;
    static constexpr float frequencyRatio = 1000.0f;
    /** Taken as the frequency of bin numSourceBins only while the processor reports no usable
        sample rate; otherwise that bin lies at half the processor's rate. */
    static constexpr float topBinFrequencyHz = 22050.0f;
    static constexpr float curveHeight = 0.88f;
    static constexpr int timerPeriodMs = 50;

    juce::Path spectrumPath;
    std::vector<float> displayLevels;

private:
    enum class Update
    {
        noFrame,
        sameCurve,
        newCurve
    };

    Update takeFrame();

    KorvaxProcessor& processor;

    /** The size the current curve was built for. */
    juce::Rectangle<int> curveBounds;

    // Last, so its timer stops before anything it refreshes goes.
    DisplayRefresh refresher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
