/*
 * Drives a rotary knob with synthetic mouse, wheel and key events and checks the resulting value,
 * the callbacks and the drawn pixels. The value tests rest on a sweep of 270 degrees, from -135 to
 * 135 around 12 o'clock, mapped linearly onto the range. The drawing tests render the knob and
 * probe single pixels at places computed by the geometry helpers, which repeat the knob's own
 * layout proportions and must change together with them.
 */
#include "WidgetTestHelpers.h"

#include "widgets/RotaryKnob.h"

#include <cmath>
#include <vector>

using namespace widgettest;

namespace
{
/** Where the knob puts a point at an angle (degrees clockwise from 12 o'clock) and radius. */
juce::Point<float> knobPoint (const RotaryKnob& knob, float angleDegrees, float radius)
{
    // At the default 80 by 100 size the centre is (40, 45), above the middle of the component.
    // Image y grows downwards, so the cosine is subtracted to put 0 degrees at the top.
    const auto cx = 0.5f * (float) knob.getWidth();
    const auto cy = 0.45f * (float) knob.getHeight();
    const auto a = juce::degreesToRadians (angleDegrees);
    return { cx + radius * std::sin (a), cy - radius * std::cos (a) };
}

float knobRadius (const RotaryKnob& knob)
{
    // The shorter side decides, so the default size gives 0.32 * 80 = 25.6 pixels.
    return 0.32f * (float) juce::jmin (knob.getWidth(), knob.getHeight());
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    // Truncation picks the pixel that contains the point, for coordinates that are not negative.
    return image.getPixelAt ((int) p.x, (int) p.y);
}

bool isPointerPink (juce::Colour c)
{
    // A band instead of one exact colour leaves room for blended pixels; 0xFFFF44AA, with red 255,
    // green 68 and blue 170, falls inside it.
    return c.getRed() > 200 && c.getGreen() < 110 && c.getBlue() > 120 && c.getBlue() < 210;
}
} // namespace

TEST (RotaryKnob, ConstructionStoresItsArgumentsAndDefaultSize)
{
    RotaryKnob knob ("AMOUNT", 0.0f, 1.0f, 5.0f);

    EXPECT_EQ (knob.getWidth(), 80);
    EXPECT_EQ (knob.getHeight(), 100);
    EXPECT_EQ (knob.label, "AMOUNT");
    // Stored unclamped; the first setter clamps it.
    EXPECT_EQ (knob.getValue(), 5.0f);
    // The argument equals the stored value, yet it must still be clamped: a setter that returned
    // early on an equal unclamped value would leave 5 in place.
    knob.setValueSilently (5.0f);
    EXPECT_EQ (knob.getValue(), 1.0f);
}

TEST (RotaryKnob, UpwardDragOf135PixelsSweepsTheWholeRangeAndStops)
{
    struct Range
    {
        float lo, hi;
    };

    // A unit range, one that crosses zero and a very wide one show that the drag scales with the
    // span and starts from the lower end.
    for (const auto range : { Range { 0.0f, 1.0f }, Range { -24.0f, 24.0f }, Range { 20.0f, 20000.0f } })
    {
        RotaryKnob knob ("X", range.lo, range.hi, range.lo);
        std::vector<float> reported;
        int starts = 0, ends = 0;
        knob.onValueChange = [&] (float v)
        { reported.push_back (v); };
        knob.onDragStart = [&]
        { ++starts; };
        knob.onDragEnd = [&]
        { ++ends; };

        // Pressing at y = 200, below the 100-pixel knob, leaves room for an upward drag longer
        // than the full sweep.
        knob.mouseDown (mouseAt (knob, 40, 200));
        knob.mouseDrag (mouseAt (knob, 40, 150)); // 50 px: 100 of 270 degrees
        knob.mouseDrag (mouseAt (knob, 40, 65));  // 135 px in all
        knob.mouseDrag (mouseAt (knob, 40, 0));   // beyond the end
        knob.mouseUp (mouseAt (knob, 40, 0));

        const auto span = range.hi - range.lo;
        // Three drags give two reports, because the third finds the value already at the top. This
        // must hold before the elements are indexed.
        ASSERT_EQ (reported.size(), 2u) << range.lo;
        // For -24 to 24 this is -24 + 48 * 100 / 270, about -6.22; the tolerance grows with the
        // span to suit float rounding.
        EXPECT_NEAR (reported[0], range.lo + span * 100.0f / 270.0f, span * 1.0e-5f);
        EXPECT_EQ (reported[1], range.hi);
        EXPECT_EQ (knob.getValue(), range.hi);
        EXPECT_EQ (starts, 1);
        EXPECT_EQ (ends, 1);

        // And back down: 2 degrees per pixel, downward lowers.
        knob.mouseDown (mouseAt (knob, 10, 10));
        // The new press is at another place, so the drag has to count from where it was pressed
        // and from the value at that moment.
        knob.mouseDrag (mouseAt (knob, 10, 10 + 135));
        EXPECT_NEAR (knob.getValue(), range.lo, span * 1.0e-5f);
    }
}

TEST (RotaryKnob, HorizontalDragChangesNothing)
{
    RotaryKnob knob ("X", 0.0f, 1.0f, 0.5f);
    int calls = 0;
    knob.onValueChange = [&] (float)
    { ++calls; };

    knob.mouseDown (mouseAt (knob, 40, 50));
    knob.mouseDrag (mouseAt (knob, 200, 50));
    knob.mouseDrag (mouseAt (knob, -100, 50));
    knob.mouseUp (mouseAt (knob, -100, 50));

    EXPECT_EQ (knob.getValue(), 0.5f);
    EXPECT_EQ (calls, 0);
}

TEST (RotaryKnob, WheelStepsTwoAndAHalfDegreesWhateverTheDelta)
{
    // A purely sideways event follows deltaX the way JUCE's sliders do (left is up); one that
    // moves neither axis leaves the knob alone.
    struct Case
    {
        float deltaY;
        float deltaX;
        float expectedDegrees;
    };
    // clang-format off
    const Case cases[] { { 0.5f, 0.0f, 2.5f },   { 12.0f, 0.0f, 2.5f },  { 0.0f, 0.0f, 0.0f },
                         { -0.01f, 0.0f, -2.5f }, { -7.0f, 0.0f, -2.5f }, { 0.0f, 0.3f, -2.5f },
                         { 0.0f, -0.3f, 2.5f },  { 0.2f, 0.9f, 2.5f } };
    // clang-format on

    for (const auto c : cases)
    {
        // Starting at the centre of the range leaves room both ways; one step is 20 * 2.5 / 270,
        // about 0.185. The last case has both deltas set, and there the vertical one decides.
        RotaryKnob knob ("X", -10.0f, 10.0f, 0.0f);
        knob.mouseWheelMove (mouseAt (knob, 40, 50), wheelDelta (c.deltaY, c.deltaX));
        EXPECT_NEAR (knob.getValue(), 20.0f * c.expectedDegrees / 270.0f, 1.0e-5f) << "deltaY " << c.deltaY << " deltaX " << c.deltaX;
    }

    RotaryKnob top ("X", 0.0f, 1.0f, 1.0f);
    int calls = 0;
    top.onValueChange = [&] (float)
    { ++calls; };
    // At the maximum an upward step is clamped back to the same value, so no change is reported.
    top.mouseWheelMove (mouseAt (top, 40, 50), wheelDelta (1.0f));
    EXPECT_EQ (top.getValue(), 1.0f);
    EXPECT_EQ (calls, 0);
}

TEST (RotaryKnob, SettersClampAndOnlySetValueCallsBack)
{
    RotaryKnob knob ("X", -1.0f, 1.0f, 0.0f);
    std::vector<float> reported;
    knob.onValueChange = [&] (float v)
    { reported.push_back (v); };

    // The callback receives the clamped 1, not the 3 that was passed in.
    knob.setValue (3.0f);
    knob.setValue (1.0f);           // unchanged: no call
    knob.setValueSilently (-0.25f); // changes, no call
    knob.setValueSilently (-9.0f);
    EXPECT_EQ (knob.getValue(), -1.0f);
    // The silent calls left the value at -1, so this is a real change and is reported.
    knob.setValue (0.5f);

    EXPECT_EQ (reported, (std::vector<float> { 1.0f, 0.5f }));
}

TEST (RotaryKnob, ReadoutFollowsTheCaption)
{
    struct Case
    {
        const char* label;
        float value;
        const char* expected;
    };
    // Captions match without regard to case. PAN has to be the whole caption, as AUTO PAN gets the
    // plain number, while RATE, PITCH and DEPTH also match after another word. ROOT reads as a
    // note name with 60 as C4; fractions are cut off, so 61.7 is note 61, C#4, and values are held
    // to 0 to 127.
    const Case cases[] {
        { "PAN", 0.01f, "C" },
        { "PAN", -0.01f, "C" },
        { "PAN", -0.5f, "L50" },
        { "PAN", 0.25f, "R25" },
        { "pan", 1.0f, "R100" },
        { "AUTO PAN", 0.5f, "0.5" },
        { "ROOT", 60.0f, "C4" },
        { "ROOT", 0.0f, "C-1" },
        { "ROOT", 127.0f, "G9" },
        { "ROOT", 61.7f, "C#4" },
        { "ROOT", 300.0f, "G9" },
        { "ROOT", -5.0f, "C-1" },
        { "RATE", 2.0f, "2.00 Hz" },
        { "AUTO RATE", 0.5f, "0.50 Hz" },
        { "LFO FREQ", 12.5f, "12.50 Hz" },
        { "PITCH", 12.0f, "12.0 st" },
        { "GR PITCH", -3.5f, "-3.5 st" },
        { "MASTER", -3.0f, "-3.0 dB" },
        { "BIT CRUSH", 0.25f, "25%" },
        { "DEPTH", 1.0f, "100%" },
        { "AUTO DEPTH", 0.125f, "12.5%" },
        { "DRY/WET", 0.5f, "50%" },
        { "GRAIN MIX", 0.3f, "30%" },
        { "FEEDBACK", 0.0f, "0%" },
        { "SPRAY", 0.75f, "75%" },
        { "TIME", 250.0f, "250 ms" },
        { "Time", 12.5f, "12.5 ms" },
        { "AMOUNT", 0.5f, "0.5" },
        { "SIZE", 3.0f, "3" },
    };

    for (const auto c : cases)
    {
        // The range is wide enough to hold each value in the table, so reading 300 as G9 comes
        // from the readout's own limit and not from the knob's.
        RotaryKnob knob (c.label, -1000.0f, 1000.0f, c.value);
        EXPECT_EQ (knob.getReadoutText(), juce::String (c.expected)) << c.label << " " << c.value;
    }
}

TEST (RotaryKnob, FormatterWinsOverTheCaption)
{
    RotaryKnob knob ("RATE", 0.0f, 10.0f, 2.0f);
    // Without this function the RATE caption would give "2.00 Hz".
    knob.textFromValue = [] (float v)
    { return "1/" + juce::String ((int) v); };
    EXPECT_EQ (knob.getReadoutText(), "1/2");
}

TEST (RotaryKnob, DotRingLightsTheDotsUpToTheValue)
{
    struct Case
    {
        float norm;
        int current;
    };
    // Fifteen dots span 14 intervals, so the current dot is the value times 14, rounded to the
    // nearest: 0.25 gives 3.5 and dot 4, 0.96 gives 13.44 and dot 13.
    const Case cases[] { { 0.0f, 0 }, { 0.25f, 4 }, { 0.5f, 7 }, { 0.96f, 13 }, { 1.0f, 14 } };

    for (const auto c : cases)
    {
        // No caption, so nothing is drawn over the top dots.
        RotaryKnob knob ("", 0.0f, 1.0f, c.norm);
        const auto image = render (knob);
        const auto r = knobRadius (knob);

        for (int i = 0; i < 15; ++i)
        {
            // Neighbouring dots are 270 / 14, about 19.3 degrees apart, on a circle 11 pixels
            // outside the knob's radius.
            const auto colour = pixelAt (image, knobPoint (knob, -135.0f + (float) i * 270.0f / 14.0f, r + 11.0f));

            if (i == c.current)
                EXPECT_LE (colourDistance (colour, juce::Colour (0xFFFF44AA)), 8) << "norm " << c.norm << " dot " << i;
            else if (i < c.current)
                EXPECT_GT (brightness (colour), 80.0f) << "norm " << c.norm << " passed dot " << i;
            else
                EXPECT_LT (brightness (colour), 50.0f) << "norm " << c.norm << " ahead dot " << i;
        }

        if (c.norm == 0.25f)
            savePng (image, "knob-quarter");
    }
}

TEST (RotaryKnob, HoverBrightensThePassedDotsAndDrawsAHalo)
{
    RotaryKnob knob ("AMOUNT", 0.0f, 1.0f, 0.75f);
    const auto r = knobRadius (knob);
    // The first dot, at the start of the sweep, counts as passed at 0.75. The halo probe sits at 9
    // o'clock, between the knob's edge and the dot ring, so the dots do not affect it.
    const auto passedDot = knobPoint (knob, -135.0f, r + 11.0f);
    const auto haloPoint = knobPoint (knob, -90.0f, r + 3.5f);

    const auto before = render (knob);
    knob.mouseEnter (mouseAt (knob, 40, 50));
    ASSERT_TRUE (knob.isHovered());
    const auto during = render (knob);
    knob.mouseExit (mouseAt (knob, 200, 50));
    const auto after = render (knob);

    savePng (during, "knob-hovered");

    EXPECT_GT (brightness (pixelAt (during, passedDot)), brightness (pixelAt (before, passedDot)) + 20.0f);
    EXPECT_GT (brightness (pixelAt (during, haloPoint)), brightness (pixelAt (before, haloPoint)) + 10.0f);
    // Exact equality here shows that leaving undoes the hover drawing completely.
    EXPECT_EQ (pixelAt (after, passedDot), pixelAt (before, passedDot));
    EXPECT_EQ (pixelAt (after, haloPoint), pixelAt (before, haloPoint));
}

TEST (RotaryKnob, PointerAndArcFollowTheValue)
{
    // Angles whose pointer does not run under the readout text.
    const float norms[] { 0.0f, 0.5f, 1.0f };
    juce::Image images[3];

    for (int n = 0; n < 3; ++n)
    {
        RotaryKnob knob ("", 0.0f, 1.0f, norms[n]);
        images[n] = render (knob);
    }

    // Used only for measuring; it has the same default size as the rendered knobs, so its points
    // fit their images.
    RotaryKnob geometry ("", 0.0f, 1.0f, 0.0f);
    const auto r = knobRadius (geometry);

    for (int n = 0; n < 3; ++n)
        for (int m = 0; m < 3; ++m)
        {
            // The three probes lie at -135, 0 and 135 degrees. Checking every image against every
            // probe shows the pointer at its own angle and also absent from the other two.
            const auto nearTip = knobPoint (geometry, -135.0f + 270.0f * norms[m], r - 12.0f);
            EXPECT_EQ (isPointerPink (pixelAt (images[n], nearTip)), n == m) << "value " << norms[n] << ", probe " << norms[m];
        }

    // The value arc (radius R - 4) reaches 3 o'clock only past 5/6 of the range.
    const auto threeOClock = knobPoint (geometry, 90.0f, r - 4.0f);
    // Three o'clock is 90 degrees, and (90 + 135) / 270 is 5/6. The arc at full value passes it,
    // while at half it ends at 12 o'clock.
    EXPECT_GT ((int) pixelAt (images[2], threeOClock).getRed(), (int) pixelAt (images[1], threeOClock).getRed() + 40);

    savePng (images[2], "knob-max");
}

TEST (RotaryKnob, KeysStepOnTheGridAndDoubleClickRestoresTheDefault)
{
    RotaryKnob knob ("X", -10.0f, 10.0f, 2.0f);
    knob.stepSize = 0.5f;
    int starts = 0, ends = 0;
    std::vector<float> reported;
    knob.onDragStart = [&]
    { ++starts; };
    knob.onDragEnd = [&]
    { ++ends; };
    knob.onValueChange = [&] (float v)
    { reported.push_back (v); };

    struct Step
    {
        int keyCode;
        float expected;
    };
    // The steps run in sequence from 2, each starting where the last one ended. A page key moves
    // ten steps, here 5, so the second page up would reach 12 and stops at 10.
    const Step steps[] {
        { juce::KeyPress::upKey, 2.5f },
        { juce::KeyPress::rightKey, 3.0f },
        { juce::KeyPress::downKey, 2.5f },
        { juce::KeyPress::leftKey, 2.0f },
        { juce::KeyPress::pageUpKey, 7.0f },
        { juce::KeyPress::pageUpKey, 10.0f },
        { juce::KeyPress::upKey, 10.0f },
        { juce::KeyPress::pageDownKey, 5.0f },
        { juce::KeyPress::homeKey, -10.0f },
        { juce::KeyPress::downKey, -10.0f },
        { juce::KeyPress::endKey, 10.0f },
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (knob.keyPressed (juce::KeyPress (step.keyCode)));
        EXPECT_FLOAT_EQ (knob.getValue(), step.expected) << step.keyCode;
    }

    // Every key is one gesture, whether or not the value could move.
    EXPECT_EQ (starts, (int) std::size (steps));
    EXPECT_EQ (ends, (int) std::size (steps));
    // Two keys cannot move the value: up at 10 and down at -10. They still open and close a
    // gesture but report nothing.
    EXPECT_EQ (reported.size(), std::size (steps) - 2);

    // A value a drag left between grid points steps to the next point in the key's direction.
    knob.setValue (1.3f);
    // From 1.3 the next grid point upwards is 1.5; adding a whole step would give 1.8.
    knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (knob.getValue(), 1.5f);
    knob.setValue (1.3f);
    knob.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);

    // Other keys and modified arrows are left to the parent.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0)));

    // The value is 1 at this point, and the double click brings back the 2 given to the
    // constructor.
    knob.mouseDoubleClick (mouseAt (knob, 40, 50));
    EXPECT_EQ (knob.getValue(), 2.0f);

    // Without a step of its own a knob steps by a hundredth of its range.
    RotaryKnob plain ("Y", 0.0f, 1.0f, 0.0f);
    // A hundredth of the range is 0.01, and page up moves ten of those.
    plain.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey));
    EXPECT_FLOAT_EQ (plain.getValue(), 0.1f);
}
