#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RefreshedDisplay.h"
#include "widgets/TraceColumns.h"

#include <vector>

class KorvaxProcessor;

/**
    Draws the processor's published spectrum on a log frequency axis (20 Hz to 20 kHz). Polls
    spectrumReady every 50 ms and takes each frame once; between frames, and when a frame
    leaves the curve as it was (silence after silence), nothing is repainted (see
    RefreshedDisplay).
*/
class SpectrumAnalyzer final : public RefreshedDisplay
{
public:
    explicit SpectrumAnalyzer (KorvaxProcessor& processorToShow, Refresh refreshBy = Refresh::ownTimer);
    ~SpectrumAnalyzer() override;

    /** Takes a waiting frame, if any, and rebuilds the curve for the current size.
        Returns whether a frame was taken. */
    bool updateSpectrumPath();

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
    void paintBackdrop (juce::Graphics&) override;
    void drawMoving (juce::Image::BitmapData& pixels, float pixelScale) override;
    void paintOverlay (juce::Graphics&) override;
    bool takeNewPicture() override { return takeFrame() == Update::newCurve; }
    juce::Range<float> getMovingHeights() const override;

    /** The glow's pen, in design units. */
    static constexpr float widestPen = 5.0f;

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
    /** The curve as it is drawn, built from the path at each repaint. */
    TraceColumns curveColumns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
