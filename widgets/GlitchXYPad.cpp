/*
 * Turns mouse and key input into a point in the unit square, reports it to the owner and paints
 * it. Mouse events go through moveTo and keys through moveBy; both end in report(), while
 * setPosition stores and repaints without reporting, so an owner can mirror its own value here.
 * The point is kept with y upwards, but component coordinates grow downwards, so moveTo and paint
 * each flip y and must stay inverses of one another.
 */
#include "widgets/GlitchXYPad.h"

#include "app/JuceCompat.h"

#include <cmath>

GlitchXYPad::GlitchXYPad() : KeyboardWidget ("XY PAD", juce::AccessibilityRole::slider)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

GlitchXYPad::~GlitchXYPad() = default;

void GlitchXYPad::setPosition (float x, float y)
{
    padX = juce::jlimit (0.0f, 1.0f, x);
    padY = juce::jlimit (0.0f, 1.0f, y);
    repaint();
}

void GlitchXYPad::mouseDown (const juce::MouseEvent& e)
{
    if (onDragStart != nullptr)
        onDragStart();

    // The point jumps to the mouse at once. onDragStart has already run, so this first report
    // falls inside the bracket.
    moveTo (e);
}

void GlitchXYPad::mouseUp (const juce::MouseEvent&)
{
    if (onDragEnd != nullptr)
        onDragEnd();
}

bool GlitchXYPad::keyCodePressed (int code)
{
    // Home and End pass a whole side as the distance, and the clamp in moveBy stops the point at
    // the edge. A false return tells the caller that the key was not used.
    if (code == juce::KeyPress::rightKey)
        moveBy (keyboardStep, 0.0f);
    else if (code == juce::KeyPress::leftKey)
        moveBy (-keyboardStep, 0.0f);
    else if (code == juce::KeyPress::upKey)
        moveBy (0.0f, keyboardStep);
    else if (code == juce::KeyPress::downKey)
        moveBy (0.0f, -keyboardStep);
    else if (code == juce::KeyPress::pageUpKey)
        moveBy (0.0f, 10.0f * keyboardStep);
    else if (code == juce::KeyPress::pageDownKey)
        moveBy (0.0f, -10.0f * keyboardStep);
    else if (code == juce::KeyPress::homeKey)
        moveBy (-1.0f, 0.0f);
    else if (code == juce::KeyPress::endKey)
        moveBy (1.0f, 0.0f);
    else
        return false;

    return true;
}

void GlitchXYPad::moveBy (float dx, float dy)
{
    const auto step = [] (float v, float d)
    {
        // From the grid point behind the value, as the knobs step.
        const auto position = v / keyboardStep;
        // Going right, 0.095 is position 9.5, floored to 9, and lands on 0.10; going left it is
        // raised to 10 and lands on 0.09. The small tolerance catches grid values that divide to
        // just under or over a whole number: 28.9999 still counts as 29, where a bare floor would
        // give 28 and the step would go nowhere.
        const auto index = d > 0.0f ? std::floor (position + 1.0e-3f) : std::ceil (position - 1.0e-3f);
        return juce::jlimit (0.0f, 1.0f, index * keyboardStep + d);
    };

    if (onDragStart != nullptr)
        onDragStart();

    // An axis with no distance keeps its exact value; passing it through step would pull it onto
    // the grid.
    setPosition (dx != 0.0f ? step (padX, dx) : padX, dy != 0.0f ? step (padY, dy) : padY);
    report();

    if (onDragEnd != nullptr)
        onDragEnd();
}

juce::String GlitchXYPad::getValueText() const
{
    if (textFromPosition != nullptr)
        return textFromPosition (padX, padY);

    return "x " + juce::String (padX, 2) + ", y " + juce::String (padY, 2);
}

void GlitchXYPad::mouseDrag (const juce::MouseEvent& e)
{
    moveTo (e);
}

void GlitchXYPad::moveTo (const juce::MouseEvent& e)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // A pad without area has no position to map the mouse to.
    if (w <= 0 || h <= 0)
        return;

    // Drags go on outside the pad, so both results are clamped. In a pad 200 high, a mouse at y 50
    // gives 1 - 0.25 = 0.75.
    padX = juce::jlimit (0.0f, 1.0f, (float) e.x / (float) w);
    padY = juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / (float) h);
    repaint();

    // Reported even when nothing moved: the owner treats every event as a touch of the pad.
    report();
}

void GlitchXYPad::report()
{
    // Runs after padX and padY are stored, because getValueText reads them when a screen reader
    // asks for the new value.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (onPadChange != nullptr)
        onPadChange (padX, padY);
}

void GlitchXYPad::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto px = w * padX;
    const auto py = (1.0f - padY) * h;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF130E28), 0.0f, 0.0f,
                                             juce::Colour (0xFF0A0818), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    g.setColour (juce::Colour (0xE62A1A50));

    for (int i = 1; i <= 5; ++i)
    {
        // The lines stop 2 pixels short of the edges; in a pad 4 pixels high or less nothing would
        // be left between the ends.
        if (h - 2.0f > 2.0f)
            g.drawVerticalLine ((int) ((float) i * w / 6.0f), 2.0f, h - 2.0f);

        if (w - 2.0f > 2.0f)
            g.drawHorizontalLine ((int) ((float) i * h / 6.0f), 2.0f, w - 2.0f);
    }

    g.setColour (juce::Colour (0x803A1A6A));
    g.drawLine (0.0f, h, w, 0.0f, 1.0f);
    g.drawLine (0.0f, 0.5f * h, 0.5f * w, 0.0f, 1.0f);
    g.drawLine (0.5f * w, h, w, 0.5f * h, 1.0f);

    g.setColour (juce::Colour (0x389933FF));
    g.drawLine (px, 2.0f, px, h - 2.0f, 1.0f);
    g.drawLine (2.0f, py, w - 2.0f, py, 1.0f);

    // A faint bar from the point down to the bottom edge shows the height of y. At 0.02 or below
    // it is left out: in a pad 200 high it would be at most 4 pixels tall.
    if (padY > 0.02f)
    {
        g.setColour (juce::Colour (0x1A9933FF));
        g.fillRect (juce::Rectangle<float> (px - 1.5f, py, 3.0f, h - py));
    }

    // Overlapping discs, outermost first, so the glow thickens towards the point.
    for (int n = 4; n >= 1; --n)
    {
        // Radii run 34, 27, 20, 13 and alphas 0.12, 0.09, 0.06, 0.03. The inner discs are fainter,
        // yet the centre lies under all four and comes out strongest.
        const auto radius = 7.0f * (float) n + 6.0f;
        g.setColour (juce::Colour (0xFF9933FF).withAlpha (0.03f * (float) n));
        g.fillEllipse (px - radius, py - radius, 2.0f * radius, 2.0f * radius);
    }

    g.setColour (juce::Colour (0x669933FF));
    g.drawEllipse (px - 11.0f, py - 11.0f, 22.0f, 22.0f, 1.2f);

    g.setColour (juce::Colour (0xFFFF2299));
    g.fillEllipse (px - 5.0f, py - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colour (0xFFFFBBDD));
    g.fillEllipse (px - 2.5f, py - 2.5f, 5.0f, 5.0f);

    g.setColour (juce::Colour (0x739933FF));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.2f);

    g.setColour (juce::Colour (0xF2AA88CC));
    g.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("RATE \xe2\x86\x92")), 4, (int) h - 14, 56, 12, juce::Justification::left, true);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91 AMOUNT")), 4, 4, 60, 12, juce::Justification::left, true);

    // Painted last, so nothing in the picture covers the ring.
    paintFocusRing (g, getLocalBounds().toFloat(), 8.0f);
}
