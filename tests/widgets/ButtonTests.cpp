/*
 * Checks the colours that two button types paint in their various states. A button is painted into
 * an off-screen image with its hover and press flags passed in directly, so no mouse or window
 * takes part. One pixel is then compared for the fill and one for the border, and the caption's
 * area is searched for the text colour. The tests run tables of states through these helpers, with
 * expected colours given as literals or worked out by the blending functions here.
 */
#include "WidgetTestHelpers.h"

#include "widgets/GlitchActionButton.h"
#include "widgets/GlitchModeButton.h"

using namespace widgettest;

namespace
{
constexpr int width = 100;
constexpr int height = 30;

/** Each channel moved towards white: 255 - (255 - c) / (1 + a), truncated. */
juce::Colour brightened (juce::Colour c, float a)
{
    // The cast drops the fraction: 0x66 (102) at 0.2 gives 255 - 153 / 1.2 = 127.5, stored as 127.
    // Rounding instead would put some expected channels one step off.
    const auto channel = [a] (juce::uint8 v)
    { return (juce::uint8) (255.0f - (255.0f - (float) v) / (1.0f + a)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
}

/** A colour at an alpha byte painted over an opaque one. */
juce::Colour over (juce::Colour top, int alphaByte, juce::Colour bottom)
{
    // Rounds where the function above truncates. Alpha 0 gives the bottom colour and 255 the top;
    // 187 over 24 at 0x8C (140) gives 24 + 163 * 140 / 255 = 113.5, just under the half, so 113.
    const auto mix = [alphaByte] (juce::uint8 t, juce::uint8 b)
    { return (juce::uint8) juce::roundToInt ((float) b + ((float) t - (float) b) * (float) alphaByte / 255.0f); };
    return juce::Colour (mix (top.getRed(), bottom.getRed()), mix (top.getGreen(), bottom.getGreen()), mix (top.getBlue(), bottom.getBlue()));
}

template <typename ButtonType>
juce::Image paintState (ButtonType& button, bool highlighted, bool down)
{
    // The size must be set before painting, since the button is never laid out by a parent and the
    // sample points assume these dimensions.
    button.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // An opaque backing gives translucent edges and uncovered pixels a known colour beneath them.
    g.fillAll (juce::Colours::black);
    button.paintButton (g, highlighted, down);
    return image;
}

// Pixels that carry one colour each: the fill left of the caption, the border's top edge, the caption.
const juce::Point<int> fillPixel { 4, height / 2 };
const juce::Point<int> borderPixel { width / 2, 0 };
// Covers x 10 to 89 and y 6 to 23, which leaves the outer edges, and so the border's top row, out
// of the caption search.
const juce::Rectangle<int> captionArea { 10, 6, width - 20, height - 12 };

// Final colours as they stand in the image, after any translucent layer has been blended in.
struct Expected
{
    juce::Colour fill, border, text;
};

void expectColours (const juce::Image& image, const Expected& e, const std::string& what)
{
    EXPECT_TRUE (pixelIs (image, fillPixel.x, fillPixel.y, e.fill)) << what;
    EXPECT_TRUE (pixelIs (image, borderPixel.x, borderPixel.y, e.border)) << what;
    // The caption is searched for over an area, not at one point, because where its glyphs fall
    // depends on the font.
    EXPECT_TRUE (areaContains (image, captionArea, e.text, 3)) << what << ": caption " << e.text.toDisplayString (false);
}
} // namespace

TEST (GlitchModeButton, DrawsOnOffAndHoverColours)
{
    const juce::Colour violet (0xFF9933FF);
    const juce::Colour offFill (0xFF1A1230), offBorder (0xFF664499), offText (0xFFAA88CC);
    const juce::Colour onFill (0xFF220E3C);
    // The accent at 18/255, about 7 percent, over the fill: violet's red of 153 over 34 gives 42.
    const auto glow = [] (juce::Colour fill, juce::Colour accent)
    { return over (accent, 0x12, fill); };

    struct Case
    {
        juce::Colour accent;
        bool on, highlighted, down;
        Expected expected;
        const char* name;
    };
    // Hover brightens the fill by 0.25, the border by 0.2 and the caption by 0.3, on or off; the
    // literals are those steps worked out. For example, violet's red of 153 at 0.3 gives 255 - 102
    // / 1.3 = 176, the 0xB0 of the hovered caption. The two off rows differ in accent alone and
    // expect the same colours, so an off button must not show its accent.
    const Case cases[] {
        { violet, false, false, false, { offFill, offBorder, offText }, "mode-off" },
        { juce::Colour (0xFF22AAFF), false, false, false, { offFill, offBorder, offText }, "mode-off-blue" },
        { violet, false, true, false, { juce::Colour (0xFF474159), brightened (offBorder, 0.2f), brightened (offText, 0.3f) }, "mode-off-hover" },
        { violet, true, false, false, { glow (onFill, violet), violet, violet }, "mode-on" },
        { violet, true, true, false, { glow (brightened (onFill, 0.25f), violet), juce::Colour (0xFFAA55FF), juce::Colour (0xFFB062FF) }, "mode-on-hover" },
        { juce::Colour (0xFF22FF88), true, false, false, { glow (onFill, juce::Colour (0xFF22FF88)), juce::Colour (0xFF22FF88), juce::Colour (0xFF22FF88) }, "mode-on-green" },
        // The pressed flag adds nothing of its own.
        { violet, true, false, true, { glow (onFill, violet), violet, violet }, "mode-on-down" },
    };

    for (const auto& c : cases)
    {
        GlitchModeButton button ("STUTTER", c.accent);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintState (button, c.highlighted, c.down);
        savePng (image, c.name);
        expectColours (image, c.expected, c.name);
    }

    // The hovered caption is the brightened accent, not the plain one.
    GlitchModeButton button ("STUTTER", violet);
    button.setToggleState (true, juce::dontSendNotification);
    // The table shows that the brightened colour is present; this shows that the plain accent is
    // absent, which a search for one colour cannot tell.
    EXPECT_FALSE (areaContains (paintState (button, true, false), captionArea, violet, 3));
}

TEST (GlitchModeButton, TakesItsCaptionAndAccent)
{
    GlitchModeButton button ("FREEZE", juce::Colour (0xFF22AAFF));
    // The one constructor string must serve as both the caption and the component's name.
    EXPECT_EQ (button.getButtonText(), "FREEZE");
    EXPECT_EQ (button.getName(), "FREEZE");
    EXPECT_EQ (button.accentColour, juce::Colour (0xFF22AAFF));
}

TEST (GlitchActionButton, ShowsOnlyHoverAndPress)
{
    const juce::Colour accent (0xFFBB44FF);
    const juce::Colour idleFill (0xFF18122E);

    struct Case
    {
        bool highlighted, down, toggled;
        Expected expected;
        const char* name;
    };
    // Rows that share expected colours pin down what must not matter: the toggle state changes
    // nothing when idle, and a press looks the same with or without hover. Idle border and caption
    // are the accent at 0x8C and 0xB2, about 55 and 70 percent, over the idle fill; hover or press
    // brings both to the full accent.
    const Case cases[] {
        { false, false, false, { idleFill, over (accent, 0x8C, idleFill), over (accent, 0xB2, idleFill) }, "action-idle" },
        { false, false, true, { idleFill, over (accent, 0x8C, idleFill), over (accent, 0xB2, idleFill) }, "action-idle-toggled" },
        { true, false, false, { juce::Colour (0xFF1E1038), accent, accent }, "action-hover" },
        { true, true, false, { juce::Colour (0xFF2A0E48), accent, accent }, "action-down" },
        { false, true, false, { juce::Colour (0xFF2A0E48), accent, accent }, "action-down-only" },
    };

    for (const auto& c : cases)
    {
        GlitchActionButton button ("RANDOMIZE", accent);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paintState (button, c.highlighted, c.down);
        savePng (image, c.name);
        expectColours (image, c.expected, c.name);
    }
}
