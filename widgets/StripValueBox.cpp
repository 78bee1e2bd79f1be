/*
 * Holds one number on a grid of steps and shows it beside its caption. Mouse, wheel, keys and
 * accessibility clients all reach setValue, which snaps, stores, repaints and then notifies. A
 * press opens a gesture in mouseDown that mouseUp closes, with the changes of a drag or a click
 * inside it; the other inputs are bracketed one by one through setValueAsGesture.
 */
#include "widgets/StripValueBox.h"

#include "app/JuceCompat.h"
#include "widgets/SteppingControl.h"

#include <cmath>

StripValueBox::StripValueBox (const juce::String& captionText, float min, float max, float stepSize, float initialValue)
    : caption (captionText),
      minValue (min),
      maxValue (max),
      step (stepSize),
      value (initialValue)
{
    setWantsKeyboardFocus (true);
    setTitle (captionText);
    // Puts the starting value on the grid too: with 0 to 10 in steps of 5, an initial 7 becomes 5.
    value = snapped (initialValue);
}

StripValueBox::~StripValueBox() = default;

float StripValueBox::snapped (float v) const noexcept
{
    // NaN and infinity give back the current value, so the setters see no change and drop them.
    if (! std::isfinite (v))
        return value;

    const auto clamped = juce::jlimit (minValue, maxValue, v);
    // The grid counts from minValue. The second clamp is needed when the range is not a whole
    // number of steps: with 0 to 10 in steps of 4, 10 rounds to 3 steps, or 12, and comes back to
    // 10. A step of zero or less means no grid.
    return step > 0.0f ? juce::jlimit (minValue, maxValue, minValue + std::round ((clamped - minValue) / step) * step) : clamped;
}

// Repaints on a change, but calls neither onValueChange nor the accessibility handler.
void StripValueBox::setValueSilently (float newValue)
{
    const auto v = snapped (newValue);

    if (v == value)
        return;

    value = v;
    repaint();
}

void StripValueBox::setValue (float newValue)
{
    const auto v = snapped (newValue);

    // Compared after snapping, so a request that lands on the current grid point is not reported.
    if (v == value)
        return;

    value = v;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    // Comes last and passes the snapped value, so an owner that reads the box from the callback
    // finds it up to date.
    if (onValueChange != nullptr)
        onValueChange (value);
}

void StripValueBox::setValueAsGesture (float newValue)
{
    SteppingControl::asGesture (onDragStart, onDragEnd, [this, newValue]
                                { setValue (newValue); });
}

void StripValueBox::stepBy (int steps)
{
    // Steps past an end stop there, as setValue clamps them; a click, in mouseUp, wraps instead.
    setValueAsGesture (value + (float) steps * step);
}

juce::String StripValueBox::getValueText() const
{
    return textFromValue != nullptr ? textFromValue (value) : juce::String (value, 0);
}

void StripValueBox::setDimmed (bool shouldBeDimmed)
{
    if (dimmed != shouldBeDimmed)
    {
        // Fades the value text in paint; the mouse and key handlers do not look at it, so a dimmed
        // box still takes input.
        dimmed = shouldBeDimmed;
        repaint();
    }
}

void StripValueBox::mouseDown (const juce::MouseEvent& e)
{
    dragStartY = e.y;
    dragStartValue = value;
    dragged = false;

    if (onDragStart != nullptr)
        onDragStart();
}

void StripValueBox::mouseDrag (const juce::MouseEvent& e)
{
    const auto steps = (dragStartY - e.y) / dragStepPixels;

    if (steps != 0)
        dragged = true;

    // Measured from the value at the press, not from the last event: adding small movements to a
    // snapped value would lose them. Once set, dragged stays set, so moving back to the start
    // restores the old value and the release does not count as a click.
    if (dragged)
        setValue (dragStartValue + (float) steps * step);
}

void StripValueBox::mouseUp (const juce::MouseEvent&)
{
    if (! dragged && clicksStep)
        setValue (value + step > maxValue ? minValue : value + step);

    if (onDragEnd != nullptr)
        onDragEnd();
}

void StripValueBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The axis that moved further decides, and the vertical one wins a tie: deltaY 0.1 with deltaX
    // -0.5 gives 0.5, one step up.
    const auto delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;

    if (delta != 0.0f)
        stepBy (delta > 0.0f ? 1 : -1);
}

bool StripValueBox::keyPressed (const juce::KeyPress& key)
{
    const auto moveBy = [this] (int steps)
    { stepBy (steps); };
    const auto moveToEnd = [this] (bool toMaximum)
    { setValueAsGesture (toMaximum ? maxValue : minValue); };
    // A page size of 0 leaves Page Up and Page Down unhandled, so they go on to the parent.
    return SteppingControl::handleKey (key, 0, moveBy, moveToEnd);
}

void StripValueBox::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (*this, cause);
}

void StripValueBox::focusLost (FocusChangeType)
{
    focusRing.focusLost (*this);
}

void StripValueBox::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xFF1A1230));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colour (0xFF664499));
    // Half a pixel in, the one-pixel outline fills whole pixels instead of straddling the box's
    // edge.
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);

    // Caption and value share this rectangle, aligned to opposite sides, so the box must be wide
    // enough for both.
    auto text = getLocalBounds().reduced (5, 0);
    g.setFont (juce::FontOptions (8.5f, juce::Font::bold));
    g.setColour (juce::Colour (0xFFAA88CC));
    g.drawText (caption, text, juce::Justification::centredLeft, true);

    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xFFEECCFF).withAlpha (dimmed ? 0.4f : 1.0f));
    g.drawText (getValueText(), text, juce::Justification::centredRight, true);

    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, area, 3.0f);
}

//==============================================================================
namespace
{
// Reads the box live, and sets it through a whole gesture, so the owner sees a client's change as
// it sees a key press.
class BoxValue final : public juce::AccessibilityValueInterface
{
public:
    explicit BoxValue (StripValueBox& b) : box (b) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return box.getValue(); }
    juce::String getCurrentValueAsString() const override { return box.getValueText(); }
    void setValue (double newValue) override { box.setValueAsGesture ((float) newValue); }
    void setValueAsString (const juce::String& newValue) override { setValue (newValue.getDoubleValue()); }
    AccessibleValueRange getRange() const override { return { { box.minValue, box.maxValue }, box.step }; }

private:
    StripValueBox& box;
};

class BoxAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit BoxAccessibilityHandler (StripValueBox& b)
        : juce::AccessibilityHandler (b, juce::AccessibilityRole::slider, {}, Interfaces { std::make_unique<BoxValue> (b) }),
          box (b)
    {
    }

    juce::String getTitle() const override { return box.caption; }
    juce::String getHelp() const override { return box.getTooltip(); }

private:
    StripValueBox& box;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> StripValueBox::createAccessibilityHandler()
{
    return std::make_unique<BoxAccessibilityHandler> (*this);
}
