#include "WidgetTestHelpers.h"

#include "widgets/TraceColumns.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace widgettest;

namespace
{
constexpr int width = 330;
constexpr int height = 114;

/** 512 points across the width, as the oscilloscope lays its samples. */
juce::Path traceOf (const std::function<float (int)>& heightAt)
{
    juce::Path path;

    for (int i = 0; i < 512; ++i)
    {
        const auto x = (float) i / 511.0f * (float) width;

        if (i == 0)
            path.startNewSubPath (x, heightAt (i));
        else
            path.lineTo (x, heightAt (i));
    }

    return path;
}

/** White on black: each pixel's red is the layer's coverage there. */
juce::Image drawn (const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    draw (g);
    return image;
}

/** The same, laid into the image's pixels. */
juce::Image laid (const std::function<void (juce::Image::BitmapData&)>& lay)
{
    auto image = drawn ([] (juce::Graphics&) {});
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    lay (pixels);
    return image;
}

struct Difference
{
    double inkRatio;   // the columns' ink over the path's
    double strayShare; // share of the inked pixels whose coverage differs by over half
};

Difference compare (const juce::Image& columns, const juce::Image& path)
{
    double inkColumns = 0.0, inkPath = 0.0, inked = 0.0, stray = 0.0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto a = columns.getPixelAt (x, y).getFloatRed();
            const auto b = path.getPixelAt (x, y).getFloatRed();
            inkColumns += a;
            inkPath += b;

            if (a > 0.0f || b > 0.0f)
            {
                inked += 1.0;
                stray += std::abs (a - b) > 0.5f ? 1.0 : 0.0;
            }
        }

    return { inkPath > 0.0 ? inkColumns / inkPath : 0.0, inked > 0.0 ? stray / inked : 0.0 };
}
} // namespace

// Drawn by columns, a trace covers what the path stroked with round joints and butt ends covers,
// to within a pixel's shade: the same ink, and few pixels that one draws and the other does not.
TEST (TraceColumns, StrokesAsThePathStrokedWithRoundJoints)
{
    juce::Random random (7);
    std::vector<float> noise (512);
    for (auto& n : noise)
        n = random.nextFloat() * 2.0f - 1.0f;

    const struct
    {
        const char* name;
        std::function<float (int)> heightAt;
    } traces[] = {
        { "flat", [] (int)
          { return 57.3f; } },
        { "sine", [] (int i)
          { return 57.0f - 44.0f * std::sin ((float) i * juce::MathConstants<float>::twoPi * 3.0f / 512.0f); } },
        { "fast sine", [] (int i)
          { return 57.0f - 40.0f * std::sin ((float) i * juce::MathConstants<float>::twoPi * 60.0f / 512.0f); } },
        { "noise", [&noise] (int i)
          { return 57.0f - 50.0f * noise[(size_t) i]; } },
        { "quiet noise", [&noise] (int i)
          { return 57.0f - 4.0f * noise[(size_t) i]; } },
        { "steps", [] (int i)
          { return (i / 64) % 2 == 0 ? 20.0f : 90.0f; } },
    };

    for (const auto& trace : traces)
    {
        const auto path = traceOf (trace.heightAt);
        TraceColumns columns;
        columns.build (path, width, height);

        for (const auto thickness : { 1.5f, 2.0f, 3.0f, 5.0f, 6.0f })
        {
            const auto byColumns = laid ([&] (juce::Image::BitmapData& pixels)
                                         { columns.stroke (pixels, { { thickness, juce::Colours::white } }); });
            const auto byPath = drawn ([&] (juce::Graphics& g)
                                       { g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt)); });
            const auto difference = compare (byColumns, byPath);
            // Measured: ink 0.72 to 1.15, strays at most 0.19. A column lays the ink of the line's
            // slant there evenly over its span, and a pen thinner than a column keeps to the
            // columns the line passes, so thin lines on steep slopes come out lighter.
            EXPECT_NEAR (difference.inkRatio, 0.98, 0.3) << trace.name << ", thickness " << thickness;
            EXPECT_LT (difference.strayShare, 0.22) << trace.name << ", thickness " << thickness;

            if (thickness == 6.0f)
            {
                savePng (byColumns, juce::String ("columns-") + trace.name);
                savePng (byPath, juce::String ("path-") + trace.name);
            }
        }
    }
}

// Pens stroked together lay what each pen laid in turn lays, to within rounding, over a
// backdrop of every shade: the glow, its halo and an opaque core, on an RGB and an ARGB frame.
TEST (TraceColumns, PensLaidTogetherAsEachInTurn)
{
    juce::Random random (11);
    std::vector<float> noise (512);
    for (auto& n : noise)
        n = random.nextFloat() * 2.0f - 1.0f;

    const auto path = traceOf ([&noise] (int i)
                               { return 57.0f - 45.0f * noise[(size_t) i] * std::sin ((float) i * 0.01f); });
    TraceColumns columns;
    columns.build (path, width, height);
    const std::initializer_list<TraceColumns::Pen> pens { { 6.0f, juce::Colour (0x26FF2299) },
                                                          { 3.0f, juce::Colour (0x4CFF2299) },
                                                          { 1.5f, juce::Colour (0xFFFF55BB) } };

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const auto backdrop = [format]
        {
            juce::Image image (format, width, height, true);
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF102040), 0.0f, 0.0f, juce::Colour (0x80E0C0A0), (float) width, (float) height, false));
            g.fillAll();
            return image;
        };

        const auto plain = backdrop();
        auto together = backdrop();
        auto inTurn = backdrop();
        {
            juce::Image::BitmapData pixels (together, juce::Image::BitmapData::readWrite);
            columns.stroke (pixels, pens);
        }
        {
            juce::Image::BitmapData pixels (inTurn, juce::Image::BitmapData::readWrite);
            for (const auto& pen : pens)
                columns.stroke (pixels, { pen });
        }

        auto largest = 0;
        auto inked = 0;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = together.getPixelAt (x, y), b = inTurn.getPixelAt (x, y);
                largest = juce::jmax (largest, colourDistance (a, b));
                inked += a != plain.getPixelAt (x, y) ? 1 : 0;
            }

        EXPECT_LE (largest, 3) << (format == juce::Image::RGB ? "RGB" : "ARGB");
        EXPECT_GT (inked, width * 10) << "the pens lay ink";
    }
}

// The area below the trace holds the same ink as the path closed along the bottom and filled.
TEST (TraceColumns, FillsTheAreaBelowAsTheClosedPathDoes)
{
    const auto path = traceOf ([] (int i)
                               { return 60.0f - 40.0f * std::sin ((float) i * 0.05f) * std::exp (-(float) i / 200.0f); });
    TraceColumns columns;
    columns.build (path, width, height);

    const auto byColumns = laid ([&] (juce::Image::BitmapData& pixels)
                                 { columns.fillDownTo (pixels, (float) height, juce::Colours::white); });
    const auto byPath = drawn ([&] (juce::Graphics& g)
                               {
                                   auto area = path;
                                   area.lineTo ((float) width, (float) height);
                                   area.lineTo (0.0f, (float) height);
                                   area.closeSubPath();
                                   g.fillPath (area); });
    const auto difference = compare (byColumns, byPath);
    EXPECT_NEAR (difference.inkRatio, 1.0, 0.01);
    EXPECT_LT (difference.strayShare, 0.01);
}

// Points far outside, and points that are no number, leave the rest of the trace as it was.
TEST (TraceColumns, KeepsTheTraceAroundPointsOutsideAndNoNumbers)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto path = traceOf ([=] (int i)
                               { return i / 4 == 25 ? nan : (i / 4 == 50 ? inf : (i == 300 ? -1.0e30f : 57.0f)); });
    TraceColumns columns;
    columns.build (path, width, height);
    ASSERT_FALSE (columns.isEmpty());

    const auto line = columns.spansOf (0.0f);
    ASSERT_EQ (line.size(), (size_t) width);

    // Point i lies at i / 511 * width.
    const auto columnOf = [] (int i)
    { return (size_t) ((float) i / 511.0f * (float) width); };
    EXPECT_TRUE (line[10].covered);
    EXPECT_FLOAT_EQ (line[10].top, 57.0f);
    EXPECT_FLOAT_EQ (line[10].bottom, 57.0f);
    // The line is broken at points that are no number (100 to 103, and 200 to 203)...
    EXPECT_FALSE (line[columnOf (101)].covered);
    EXPECT_FALSE (line[columnOf (201)].covered);
    EXPECT_TRUE (std::isnan (columns.getMeanHeights()[columnOf (101)]));
    // ...and a point far above is held a few heights away, so its column is drawn, clipped.
    EXPECT_TRUE (line[columnOf (300)].covered);
    EXPECT_GE (line[columnOf (300)].top, -4.0f * (float) height);
    EXPECT_TRUE (std::isfinite (columns.getMeanHeights()[columnOf (300)]));

    const auto image = laid ([&] (juce::Image::BitmapData& pixels)
                             { columns.stroke (pixels, { { 3.0f, juce::Colours::white } }); });
    EXPECT_EQ (image.getPixelAt (10, 57), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt ((int) columnOf (101), 57), juce::Colours::black);

    // An empty path, or a component without width, draws nothing.
    columns.build ({}, width, height);
    EXPECT_TRUE (columns.isEmpty());
    columns.build (path, 0, height);
    EXPECT_TRUE (columns.isEmpty());
}
