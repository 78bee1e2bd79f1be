#include "WidgetTestHelpers.h"

#include "common/ProcessorRig.h"
#include "widgets/SpectrumAnalyzer.h"

#include <cmath>

using namespace widgettest;

namespace
{
constexpr int width = 512;
constexpr int height = 200;
const juce::Colour curveColour (0xFFCC55FF);

void publish (KorvaxProcessor& processor, const std::function<float (int)>& binValue)
{
    for (int b = 0; b < KorvaxProcessor::spectrumSize; ++b)
        processor.spectrumBins[(size_t) b].store (binValue (b));

    processor.spectrumReady.store (true);
}

juce::Rectangle<float> bounds (const juce::Path& p) { return p.getBounds(); }
} // namespace

TEST (SpectrumAnalyzer, FreshWidgetHasNoCurve)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor);
    analyzer.setSize (width, height);

    EXPECT_TRUE (analyzer.spectrumPath.isEmpty());
    ASSERT_EQ (analyzer.displayLevels.size(), 256u);
    for (auto level : analyzer.displayLevels)
        EXPECT_EQ (level, 0.0f);

    const auto image = render (analyzer);
    savePng (image, "spectrum-fresh");
    EXPECT_FALSE (areaContains (image, image.getBounds().reduced (20), curveColour, 40));
}

TEST (SpectrumAnalyzer, DisplayPointsReadOneBinEachOnALogAxis)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor);
    analyzer.setSize (width, height);

    // Each bin holds its own index, so a display level names the bin it came from.
    publish (processor, [] (int bin)
             { return (float) bin / 1000.0f; });
    analyzer.updateSpectrumPath();

    const auto& levels = analyzer.displayLevels;
    EXPECT_FLOAT_EQ (levels.front(), 0.0f);            // 20 Hz
    EXPECT_FLOAT_EQ (levels.back(), 464.0f / 1000.0f); // 20 kHz: 20000 / 22050 * 512 = 464.4
    EXPECT_FLOAT_EQ (levels[1], levels[0]);            // low points repeat the bottom bin

    // 1 kHz sits at 255 * log1000 (50) = 144.3 of the 255 steps and lives in bin 23.
    EXPECT_FLOAT_EQ (levels[145], 23.0f / 1000.0f);

    for (size_t i = 1; i < levels.size(); ++i)
    {
        EXPECT_GE (levels[i], levels[i - 1]) << i;
        EXPECT_LE (levels[i], 0.511f) << i;
    }
}

TEST (SpectrumAnalyzer, EveryPointShowsItsOwnFrequencyAtTheProcessorsSampleRate)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        testing_support::ProcessorRig rig;
        auto& processor = *rig.processor;
        processor.prepareToPlay (sampleRate, 256);
        SpectrumAnalyzer analyzer (processor);
        analyzer.setSize (width, height);

        publish (processor, [] (int bin)
                 { return (float) bin / 1000.0f; });
        analyzer.updateSpectrumPath();

        // A bin k holds the band from k to k + 1 times sampleRate / fftSize: the band a display
        // point reads must hold the point's frequency (or be the last bin, for points above it).
        const auto binWidthHz = sampleRate / (double) KorvaxProcessor::fftSize;

        for (int i = 0; i < SpectrumAnalyzer::numDisplayPoints; ++i)
        {
            const auto frequencyHz = 20.0 * std::pow (1000.0, i / 255.0);
            const auto bin = juce::roundToInt (analyzer.displayLevels[(size_t) i] * 1000.0f);
            const auto bandLowHz = bin * binWidthHz;

            if (bin == KorvaxProcessor::spectrumSize - 1 && frequencyHz >= bandLowHz)
                continue;

            EXPECT_LE (bandLowHz, frequencyHz * (1.0 + 1.0e-9)) << sampleRate << " Hz, point " << i;
            EXPECT_GT (bandLowHz + binWidthHz, frequencyHz * (1.0 - 1.0e-9)) << sampleRate << " Hz, point " << i;
        }

        processor.releaseResources();
    }
}

TEST (SpectrumAnalyzer, FlatFramesGiveFlatCurves)
{
    struct Case
    {
        float level;
        float expectedY;
    };

    for (const auto c : { Case { 0.0f, (float) height }, Case { 1.0f, 0.12f * (float) height }, Case { 0.5f, 0.56f * (float) height } })
    {
        testing_support::ProcessorRig rig;
        auto& processor = *rig.processor;
        SpectrumAnalyzer analyzer (processor);
        analyzer.setSize (width, height);
        publish (processor, [&] (int)
                 { return c.level; });
        analyzer.updateSpectrumPath();

        const auto b = bounds (analyzer.spectrumPath);
        EXPECT_NEAR (b.getX(), 0.0f, 1.0e-3f);
        EXPECT_NEAR (b.getRight(), (float) width, 1.0e-3f);
        EXPECT_NEAR (b.getY(), c.expectedY, 1.0e-3f) << c.level;
        EXPECT_NEAR (b.getBottom(), c.expectedY, 1.0e-3f) << c.level;
    }
}

TEST (SpectrumAnalyzer, EachPublishedFrameIsTakenOnce)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor);
    analyzer.setSize (width, height);

    publish (processor, [] (int)
             { return 0.5f; });
    EXPECT_TRUE (analyzer.updateSpectrumPath());
    EXPECT_FALSE (processor.spectrumReady.load());
    const auto first = bounds (analyzer.spectrumPath);

    // New values without the flag: the curve stays as it was.
    for (auto& bin : processor.spectrumBins)
        bin.store (1.0f);

    EXPECT_FALSE (analyzer.updateSpectrumPath());
    EXPECT_EQ (bounds (analyzer.spectrumPath), first);
    EXPECT_FLOAT_EQ (analyzer.displayLevels[100], 0.5f);

    processor.spectrumReady.store (true);
    analyzer.updateSpectrumPath();
    EXPECT_NEAR (bounds (analyzer.spectrumPath).getY(), 0.12f * (float) height, 1.0e-3f);
}

TEST (SpectrumAnalyzer, CurveAndAreaAreDrawnAtTheLevel)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor);
    analyzer.setSize (width, height);
    const auto before = render (analyzer);

    publish (processor, [] (int)
             { return 1.0f; });
    analyzer.updateSpectrumPath();
    const auto flat = render (analyzer);
    savePng (flat, "spectrum-full");

    // Columns and rows chosen off the grid lines.
    for (const auto x : { 30, 256, 480 })
    {
        EXPECT_NEAR (rowClosestTo (flat, x, curveColour), 0.12f * height, 1.0f) << x;
        EXPECT_TRUE (pixelIs (flat, x, 24, curveColour)) << x;
        EXPECT_NE (flat.getPixelAt (x, 150), before.getPixelAt (x, 150)) << "area below the curve at " << x;
        EXPECT_EQ (flat.getPixelAt (x, 10), before.getPixelAt (x, 10)) << "nothing above the curve at " << x;
    }

    // A falling spectrum, for a person to look at.
    publish (processor, [] (int bin)
             { return 0.9f * std::exp (-(float) bin / 120.0f) * (0.8f + 0.2f * std::sin ((float) bin * 0.3f)); });
    analyzer.updateSpectrumPath();
    savePng (render (analyzer), "spectrum-falling");
}

TEST (SpectrumAnalyzer, RepaintsOnlyForAFrameThatChangesTheCurve)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor, SpectrumAnalyzer::Refresh::byOwner);
    analyzer.setSize (width, height);

    // No frame, nothing to draw; the first frame, silent or not, draws the first curve.
    EXPECT_FALSE (analyzer.refresh());
    publish (processor, [] (int)
             { return 0.0f; });
    EXPECT_TRUE (analyzer.refresh());

    // Silence after silence: the frame is taken, the curve is the same.
    publish (processor, [] (int)
             { return 0.0f; });
    EXPECT_FALSE (analyzer.refresh());
    EXPECT_FALSE (processor.spectrumReady.load());

    // A frame that moves any shown point repaints; a new size rebuilds even the same frame.
    publish (processor, [] (int bin)
             { return bin >= 400 ? 0.5f : 0.0f; });
    EXPECT_TRUE (analyzer.refresh());
    EXPECT_FLOAT_EQ (analyzer.displayLevels.back(), 0.5f);

    publish (processor, [] (int bin)
             { return bin >= 400 ? 0.5f : 0.0f; });
    EXPECT_FALSE (analyzer.refresh());

    analyzer.setSize (width / 2, height);
    publish (processor, [] (int bin)
             { return bin >= 400 ? 0.5f : 0.0f; });
    EXPECT_TRUE (analyzer.refresh());
    EXPECT_NEAR (bounds (analyzer.spectrumPath).getRight(), (float) width / 2.0f, 1.0e-3f);
}

TEST (SpectrumAnalyzer, AnOwnersFasterTickKeepsTheAnalysersOwnRate)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    SpectrumAnalyzer analyzer (processor, SpectrumAnalyzer::Refresh::byOwner);
    analyzer.setSize (width, height);

    // A new frame waits before every 33 ms tick of an owner for a second; the analyser takes
    // one each 50 ms, as its own timer would.
    int taken = 0;

    for (int tick = 1; tick <= 30; ++tick)
    {
        publish (processor, [tick] (int)
                 { return (float) tick / 100.0f; });
        analyzer.advance (33);
        taken += processor.spectrumReady.load() ? 0 : 1;
    }

    EXPECT_EQ (taken, 30 * 33 / SpectrumAnalyzer::timerPeriodMs);
}
