#include "WidgetTestHelpers.h"

#include "common/ProcessorRig.h"
#include "widgets/GlitchOscilloscope.h"

#include <cmath>
#include <vector>

using namespace widgettest;

namespace
{
const juce::Colour traceColour (0xFFFF55BB);

void fillRing (KorvaxProcessor& processor, const std::function<float (int)>& sample)
{
    for (int i = 0; i < KorvaxProcessor::scopeSize; ++i)
        processor.scopeRing[(size_t) i].store (sample (i));
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });

    return points;
}
} // namespace

TEST (GlitchOscilloscope, SilenceDrawsAStraightTraceOnTheZeroLine)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    GlitchOscilloscope scope (processor);
    EXPECT_TRUE (scope.waveformPath.isEmpty());

    for (const auto width : { 300, 97 })
    {
        scope.setSize (width, 101);
        fillRing (processor, [] (int)
                  { return 0.0f; });
        scope.updateWaveformPath();

        const auto points = pointsOf (scope.waveformPath);
        ASSERT_EQ (points.size(), 512u);
        EXPECT_FLOAT_EQ (points.front().x, 0.0f);
        EXPECT_FLOAT_EQ (points.back().x, (float) width);

        for (const auto& p : points)
            EXPECT_FLOAT_EQ (p.y, 50.5f);
    }

    // Height 101 puts the trace on the middle of row 50, over the zero line.
    const auto image = render (scope);
    savePng (image, "scope-silence");
    for (const auto x : { 10, 48, 90 })
        EXPECT_TRUE (pixelIs (image, x, 50, traceColour)) << x;
}

TEST (GlitchOscilloscope, FullScaleSamplesReachEightyEightPercentOfTheHalfHeight)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    GlitchOscilloscope scope (processor);
    scope.setSize (300, 100);

    // Storage order, left to right: the first sample is +1, the last -1.
    fillRing (processor, [] (int i)
              { return i == 0 ? 1.0f : (i == 511 ? -1.0f : 0.0f); });
    scope.updateWaveformPath();

    const auto points = pointsOf (scope.waveformPath);
    ASSERT_EQ (points.size(), 512u);
    EXPECT_NEAR (points.front().y, 50.0f - 44.0f, 1.0e-4f);
    EXPECT_NEAR (points.back().y, 50.0f + 44.0f, 1.0e-4f);
    EXPECT_NEAR (points[256].y, 50.0f, 1.0e-4f);

    // A constant full-scale ring draws its trace 44 pixels above the middle.
    fillRing (processor, [] (int)
              { return 1.0f; });
    scope.updateWaveformPath();
    const auto image = render (scope);
    for (const auto x : { 120, 200, 280 }) // clear of the caption
        EXPECT_NEAR (rowClosestTo (image, x, traceColour), 6.0f, 1.0f) << x;
}

TEST (GlitchOscilloscope, DrawsCaptionAndTraceOfAWave)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    GlitchOscilloscope scope (processor);
    scope.setSize (360, 90);

    fillRing (processor, [] (int i)
              { return 0.8f * std::sin ((float) i * juce::MathConstants<float>::twoPi * 4.0f / 512.0f); });
    scope.updateWaveformPath();
    const auto image = render (scope);
    savePng (image, "scope-sine");

    EXPECT_TRUE (areaContains (image, { 6, 4, 70, 11 }, juce::Colour (0xF2AA88CC).withAlpha (1.0f), 20));

    // Four cycles: the first crest is a sixteenth of the way in, 0.8 * 0.88 of the half height up.
    EXPECT_NEAR (rowClosestTo (image, 360 / 16, traceColour), 45.0f - 45.0f * 0.8f * 0.88f, 1.5f);
    EXPECT_NEAR (rowClosestTo (image, 3 * 360 / 16, traceColour), 45.0f + 45.0f * 0.8f * 0.88f, 1.5f);
}

TEST (GlitchOscilloscope, RebuildsOnlyWhenTheTraceOrTheSizeChanged)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    GlitchOscilloscope scope (*processor);
    scope.setSize (200, 100);

    EXPECT_TRUE (scope.updateWaveformPath());
    EXPECT_FALSE (scope.updateWaveformPath());

    processor->scopeRing[7].store (0.5f);
    EXPECT_TRUE (scope.updateWaveformPath());
    EXPECT_FALSE (scope.updateWaveformPath());

    scope.setSize (300, 100);
    EXPECT_TRUE (scope.updateWaveformPath());
    EXPECT_FLOAT_EQ (pointsOf (scope.waveformPath).back().x, 300.0f);
}

TEST (GlitchOscilloscope, RefreshesByItsOwnTimerAloneAndByItsOwnersOtherwise)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    const auto pump = [] (int ms)
    { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };

    // Alone, it follows the ring with nobody calling it.
    {
        GlitchOscilloscope scope (*processor);
        scope.setSize (200, 100);
        processor->scopeRing[3].store (0.5f);

        for (int i = 0; i < 100 && scope.waveformPath.isEmpty(); ++i)
            pump (20);

        ASSERT_FALSE (scope.waveformPath.isEmpty());
        EXPECT_FLOAT_EQ (pointsOf (scope.waveformPath)[3].y, 50.0f - 50.0f * 0.5f * 0.88f);
    }

    // Driven by an owner, it waits for the owner's tick.
    GlitchOscilloscope scope (*processor, GlitchOscilloscope::Refresh::byOwner);
    scope.setSize (200, 100);
    pump (150);
    EXPECT_TRUE (scope.waveformPath.isEmpty());

    // A refresh repaints only when the trace changed.
    EXPECT_TRUE (scope.refresh());
    EXPECT_FALSE (scope.refresh());

    // An owner of another period: a refresh once a whole period of the trace has gone by.
    processor->scopeRing[3].store (-0.5f);
    scope.advance (20);
    EXPECT_LT (pointsOf (scope.waveformPath)[3].y, 50.0f);
    scope.advance (20);
    EXPECT_GT (pointsOf (scope.waveformPath)[3].y, 50.0f);
}

// Each repaint copies a backdrop and an overlay painted once for the size and scale: inside an
// owner the display is opaque and shows the owner's pixels under its rounded corners; alone they
// stay clear. A new size, a new design scale or a scaled screen paints them anew.
TEST (GlitchOscilloscope, FramesFollowTheOwnerTheSizeAndTheScale)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;
    const juce::Colour ownerColour (0xFF336699);

    struct Owner : juce::Component
    {
        juce::Colour colour;
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
    } owner;
    owner.colour = ownerColour;
    owner.setSize (400, 200);

    // Heights of 101 and 81 put the silent trace on the middle of a row, over the zero line.
    GlitchOscilloscope scope (processor);
    scope.setBounds (0, 0, 300, 101);
    EXPECT_FALSE (scope.isOpaque());
    EXPECT_EQ (render (scope).getPixelAt (0, 0), juce::Colours::black) << "alone, the corner is clear over black";

    owner.addAndMakeVisible (scope);
    EXPECT_TRUE (scope.isOpaque());
    fillRing (processor, [] (int)
              { return 0.0f; });
    scope.updateWaveformPath();
    auto image = render (scope);
    EXPECT_TRUE (pixelIs (image, 0, 0, ownerColour)) << "the owner's pixels under the corner";
    EXPECT_TRUE (pixelIs (image, 150, 50, traceColour));

    // A new size paints the backdrop and the border anew: the old bottom border, 100 rows
    // down, is gone, and the new one lies on the new bottom row.
    const auto oldBorderRow = image.getPixelAt (150, 100);
    const auto panelRow = image.getPixelAt (150, 90);
    EXPECT_NE (oldBorderRow, panelRow);
    scope.setSize (200, 81);
    scope.updateWaveformPath();
    image = render (scope);
    ASSERT_EQ (image.getHeight(), 81);
    EXPECT_TRUE (pixelIs (image, 100, 40, traceColour));
    EXPECT_NE (image.getPixelAt (100, 80), image.getPixelAt (100, 70));
    EXPECT_TRUE (pixelIs (image, 100, 70, panelRow, 8)) << "the panel inside, as it was";

    // A design scale of 2 draws the pens twice as thick: the core spans three rows, not one.
    const auto rowsOfCore = [] (const juce::Image& picture, int x)
    {
        int rows = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            rows += colourDistance (picture.getPixelAt (x, y), traceColour) <= 8 ? 1 : 0;
        return rows;
    };
    const auto thin = rowsOfCore (image, 100);
    scope.setDesignScale (2.0f);
    image = render (scope);
    EXPECT_GE (rowsOfCore (image, 100), 2 * thin) << thin;

    // On a screen of twice the pixels the frame is composed at that scale: the trace stays on
    // the zero line, drawn sharp.
    juce::Image doubled (juce::Image::ARGB, 400, 162, true);
    {
        juce::Graphics g (doubled);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        scope.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (pixelIs (doubled, 200, 81, traceColour));
    EXPECT_TRUE (pixelIs (doubled, 0, 0, ownerColour));
}

// A new trace repaints the rows where the last trace lay and where the new one lies, not the
// whole display; and a repaint of those rows alone leaves the screen as a whole repaint would.
TEST (GlitchOscilloscope, RepaintsTheRowsOfTheLastTraceAndTheNewOne)
{
    testing_support::ProcessorRig rig;
    auto& processor = *rig.processor;

    // Stands in for the peer: keeps what the display asks to have repainted.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::Component& c) : component (c) {}
        void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
        bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return true;
        }
        void releaseResources() override {}

        juce::Component& component;
        juce::RectangleList<int> areas;
    };

    juce::Component owner;
    owner.setSize (400, 200);
    GlitchOscilloscope scope (processor, GlitchOscilloscope::Refresh::byOwner);
    scope.setBounds (0, 0, 300, 101);
    owner.addAndMakeVisible (scope);
    auto* recorder = new RepaintRecorder (scope);
    scope.setCachedComponentImage (recorder);

    // The screen keeps what was painted before; a repaint paints only the areas asked for.
    juce::Image screen (juce::Image::ARGB, 300, 101, true);
    const auto repaintScreen = [&]
    {
        const auto asked = recorder->areas.getBounds();
        juce::Graphics g (screen);
        g.reduceClipRegion (recorder->areas);
        scope.paintEntireComponent (g, true);
        recorder->areas.clear();
        return asked;
    };
    const auto differingPixels = [&]
    {
        const auto whole = render (scope);
        int differing = 0;
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 300; ++x)
                differing += whole.getPixelAt (x, y) != screen.getPixelAt (x, y) ? 1 : 0;
        return differing;
    };

    fillRing (processor, [] (int)
              { return 0.0f; });
    scope.repaint();
    ASSERT_TRUE (scope.refresh());
    repaintScreen();
    ASSERT_EQ (differingPixels(), 0);

    // Silence lies on row 50; a sine of half scale swings 22 rows about it. The widest pen
    // reaches 3 rows beyond the line, and anti-aliasing one more.
    const struct
    {
        const char* name;
        float amplitude;
        int top, bottom;
    } steps[] = {
        { "silence to a sine", 0.5f, 50 - 22 - 4, 50 + 22 + 4 },
        { "a sine to a quieter sine", 0.25f, 50 - 22 - 4, 50 + 22 + 4 },
        { "a quieter sine to silence", 0.0f, 50 - 11 - 4, 50 + 11 + 4 },
    };

    for (const auto& step : steps)
    {
        fillRing (processor, [&step] (int i)
                  { return step.amplitude * std::sin ((float) i * juce::MathConstants<float>::twoPi / 128.0f); });
        ASSERT_TRUE (scope.refresh()) << step.name;
        const auto asked = repaintScreen();
        EXPECT_EQ (asked.getWidth(), 300) << step.name;
        EXPECT_NEAR (asked.getY(), step.top, 2) << step.name;
        EXPECT_NEAR (asked.getBottom(), step.bottom, 2) << step.name;
        EXPECT_EQ (differingPixels(), 0) << step.name << ": nothing of the last trace is left";
    }
}
