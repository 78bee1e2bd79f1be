#include "WidgetTestHelpers.h"

#include "widgets/GlitchXYPad.h"

#include <vector>

using namespace widgettest;

namespace
{
const juce::Colour pointCore (0xFFFFBBDD);

struct Reported
{
    float x, y;
    bool operator== (const Reported& o) const { return x == o.x && y == o.y; }
};

std::ostream& operator<< (std::ostream& os, const Reported& r)
{
    return os << "(" << r.x << ", " << r.y << ")";
}
} // namespace

TEST (GlitchXYPad, ConstructionShowsACrosshairAndStartsAtTheBottom)
{
    GlitchXYPad pad;
    EXPECT_EQ (pad.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_FLOAT_EQ (pad.padX, 0.09f);
    EXPECT_FLOAT_EQ (pad.padY, 0.0f);
}

TEST (GlitchXYPad, MouseMapsToTheUnitSquareAndClampsAtTheEdges)
{
    GlitchXYPad pad;
    pad.setSize (200, 100);
    std::vector<Reported> reported;
    pad.onPadChange = [&] (float x, float y)
    { reported.push_back ({ x, y }); };

    pad.mouseDown (mouseAt (pad, 0, 0)); // top-left pixel
    pad.mouseDrag (mouseAt (pad, 50, 75));
    pad.mouseDrag (mouseAt (pad, 300, 180)); // beyond right and bottom
    pad.mouseDrag (mouseAt (pad, 300, 180)); // no movement: still reported
    pad.mouseDrag (mouseAt (pad, -40, -10)); // beyond left and top
    pad.mouseDrag (mouseAt (pad, 100, 150)); // beyond the bottom only

    const std::vector<Reported> expected { { 0.0f, 1.0f }, { 0.25f, 0.25f }, { 1.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.5f, 0.0f } };
    EXPECT_EQ (reported, expected);
    EXPECT_EQ (pad.padX, 0.5f);
    EXPECT_EQ (pad.padY, 0.0f);
}

TEST (GlitchXYPad, SetPositionClampsAndDoesNotCallBack)
{
    GlitchXYPad pad;
    pad.setSize (200, 100);
    int calls = 0;
    pad.onPadChange = [&] (float, float)
    { ++calls; };

    pad.setPosition (2.0f, -1.0f);
    EXPECT_EQ (pad.padX, 1.0f);
    EXPECT_EQ (pad.padY, 0.0f);
    pad.setPosition (0.3f, 0.6f);
    EXPECT_EQ (pad.padX, 0.3f);
    EXPECT_EQ (pad.padY, 0.6f);
    EXPECT_EQ (calls, 0);
}

TEST (GlitchXYPad, PointIsDrawnWhereThePositionSays)
{
    // The visible part of the point's light core, centred where the position puts it; at an
    // edge only part of the core is visible, so its centre moves inwards by about a pixel.
    struct Case
    {
        int w, h;
        bool fresh;
        float x, y;
        juce::Point<float> expected;
        float tolerance;
        const char* name;
    };
    const Case cases[] {
        { 200, 150, false, 0.25f, 0.5f, { 50.0f, 75.0f }, 0.5f, "pad-quarter-half" },
        // Wide enough that the point at 9 % clears the lower-left caption.
        { 1000, 150, true, 0.0f, 0.0f, { 90.0f, 150.0f }, 2.5f, "pad-fresh" },
        { 200, 150, false, 2.0f, -1.0f, { 200.0f, 150.0f }, 2.5f, "pad-bottom-right" },
        { 200, 150, false, 0.0f, 1.0f, { 0.0f, 0.0f }, 2.5f, "pad-top-left" },
    };

    for (const auto c : cases)
    {
        GlitchXYPad pad;
        pad.setSize (c.w, c.h);

        if (! c.fresh)
            pad.setPosition (c.x, c.y);

        const auto image = render (pad);
        savePng (image, c.name);

        // Loose enough to take core pixels that the border, drawn last, tints at an edge.
        const auto core = centroidOf (image, pointCore, 10);
        EXPECT_NEAR (core.x, c.expected.x, c.tolerance) << c.name;
        EXPECT_NEAR (core.y, c.expected.y, c.tolerance) << c.name;
    }

    // The solid rings of the point: light core inside, pink disc around it.
    GlitchXYPad pad;
    pad.setSize (200, 150);
    pad.setPosition (0.25f, 0.5f);
    const auto image = render (pad);
    EXPECT_TRUE (pixelIs (image, 50, 75, pointCore, 0));
    EXPECT_TRUE (pixelIs (image, 53, 75, juce::Colour (0xFFFF2299), 0));
    EXPECT_TRUE (pixelIs (image, 46, 75, juce::Colour (0xFFFF2299), 0));
}

TEST (GlitchXYPad, AmountColumnRunsDownFromThePointAbovePointTwoPercent)
{
    // Row 1997 of a 2000-pixel pad is out of reach of the glow (radius 34) for a point at
    // 0.02 (y = 1960), and inside the column of a point at 0.021 (y = 1958) or higher.
    struct Case
    {
        float y;
        bool column;
    };

    for (const auto c : { Case { 0.02f, false }, Case { 0.01f, false }, Case { 0.021f, true }, Case { 0.5f, true } })
    {
        GlitchXYPad pad;
        pad.setSize (200, 2000);
        pad.setPosition (0.25f, c.y);
        const auto image = render (pad);

        // x = 48 is touched by the 3-pixel column around x = 50 but not by the 1-pixel crosshair;
        // x = 44 shows the bare background of the same row.
        const auto row = 1997;
        EXPECT_EQ (image.getPixelAt (48, row) != image.getPixelAt (44, row), c.column) << "padY " << c.y;

        // Nothing of the column above the point.
        if (c.y == 0.5f)
        {
            EXPECT_EQ (image.getPixelAt (48, 900), image.getPixelAt (44, 900));
        }
    }
}

TEST (GlitchXYPad, EachTouchAndEachKeyIsOneBracketedChange)
{
    GlitchXYPad pad;
    pad.setSize (200, 100);
    std::vector<Reported> reported;
    std::vector<char> events;
    pad.onPadChange = [&] (float x, float y)
    { reported.push_back ({ x, y }); events.push_back ('c'); };
    pad.onDragStart = [&]
    { events.push_back ('['); };
    pad.onDragEnd = [&]
    { events.push_back (']'); };

    pad.mouseDown (mouseAt (pad, 100, 50));
    pad.mouseDrag (mouseAt (pad, 120, 50));
    pad.mouseUp (mouseAt (pad, 120, 50));
    EXPECT_EQ (std::string (events.begin(), events.end()), "[cc]");

    // Keys step one hundredth of a side from the grid point behind the position.
    events.clear();
    reported.clear();
    pad.setPosition (0.603f, 0.5f);

    for (auto key : { juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::leftKey, juce::KeyPress::downKey,
                      juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, juce::KeyPress::endKey, juce::KeyPress::homeKey })
        EXPECT_TRUE (pad.keyPressed (juce::KeyPress (key)));

    EXPECT_EQ (std::string (events.begin(), events.end()), "[c][c][c][c][c][c][c][c]");
    const Reported expected[] { { 0.61f, 0.5f }, { 0.61f, 0.51f }, { 0.6f, 0.51f }, { 0.6f, 0.5f }, { 0.6f, 0.6f }, { 0.6f, 0.5f }, { 1.0f, 0.5f }, { 0.0f, 0.5f } };
    ASSERT_EQ (reported.size(), std::size (expected));

    for (size_t i = 0; i < reported.size(); ++i)
    {
        EXPECT_NEAR (reported[i].x, expected[i].x, 1.0e-5f) << i;
        EXPECT_NEAR (reported[i].y, expected[i].y, 1.0e-5f) << i;
    }

    EXPECT_FALSE (pad.keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (pad.getValueText(), "x 0.00, y 0.50");
}
