/*
 * Turns mouse, wheel, key and accessibility input into one clamped float and paints it as a dial.
 * Drags and the wheel work in degrees: valueToAngle, a clamp to the sweep, then angleToValue; keys
 * work in multiples of a step. These paths end in setValue, which stores through storeClamped and
 * then tells the owner. A drag opens its gesture in mouseDown and closes it in mouseUp, with
 * setValue calls in between, while the other inputs go through setValueAsGesture for a bracket of
 * their own.
 */
#include "widgets/RotaryKnob.h"

#include "app/JuceCompat.h"
#include "widgets/SteppingControl.h"

#include <cmath>

namespace
{
// Must stay equal to endAngle - startAngle: the conversions use the start and the sweep, while
// drags and the wheel clamp to the two angles.
constexpr float sweepDegrees = 270.0f;
constexpr float startAngle = -135.0f;
constexpr float endAngle = 135.0f;
constexpr float dragDegreesPerPixel = 2.0f;
constexpr float wheelStepDegrees = 2.5f;
// 15 dots leave 14 gaps of about 19.3 degrees, with a dot on each end of the sweep and one (index
// 7) straight up.
constexpr int numDots = 15;

/** Clockwise from 12 o'clock, as the knob measures its angles. */
juce::Point<float> pointAtAngle (float cx, float cy, float radius, float angleDegrees)
{
    const auto radians = juce::degreesToRadians (angleDegrees);
    // The cosine is subtracted because y grows downwards on the screen: 0 degrees gives (cx, cy -
    // radius), 90 degrees gives (cx + radius, cy).
    return { cx + radius * std::sin (radians), cy - radius * std::cos (radians) };
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (centre.x - 0.5f * diameter, centre.y - 0.5f * diameter, diameter, diameter);
}

juce::Path makeArc (float cx, float cy, float radius, float fromDegrees, float toDegrees)
{
    juce::Path arc;
    // JUCE measures these angles clockwise from 12 o'clock too, so the knob's degrees need no
    // offset. The last argument starts a new sub-path, so no line leads into the arc.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f,
                       juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return arc;
}

juce::PathStrokeType arcStroke (float thickness)
{
    // Butt ends stop the stroke exactly at the arc's angles; round or square ones would reach past
    // the value.
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

juce::String noteName (float value)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamped before the cast so that out-of-range and NaN values stay defined.
    const auto note = (int) (value >= 0.0f ? juce::jmin (value, 127.0f) : 0.0f);
    // Twelve notes to an octave, with note 0 in octave -1: 60 gives index 0 and 60 / 12 - 1 = 4,
    // so "C4"; 127 gives index 7 and octave 9, so "G9". Fractions were cut off by the cast, so
    // 60.9 is still "C4".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}
} // namespace

RotaryKnob::RotaryKnob (const juce::String& labelText, float minimum, float maximum, float initialValue)
    : label (labelText),
      minValue (minimum),
      maxValue (maximum),
      value (initialValue),
      defaultValue (initialValue)
{
    // JUCE components do not take the focus by default; without this, keyPressed and the focus
    // callbacks would not run.
    setWantsKeyboardFocus (true);
    setSize (80, 100);
}

RotaryKnob::~RotaryKnob() = default;

//==============================================================================
void RotaryKnob::setValue (float newValue)
{
    // The owner gets the stored, clamped value rather than newValue, and hears nothing when the
    // clamp leaves the value where it was, as when a drag pushes on against an end.
    if (storeClamped (newValue) && onValueChange != nullptr)
        onValueChange (value);
}

void RotaryKnob::setValueSilently (float newValue)
{
    storeClamped (newValue);
}

// The one place that writes value after construction. Returns whether it changed, which setValue
// uses to decide on the callback and setValueSilently ignores. Both setters therefore repaint and
// notify accessibility clients.
bool RotaryKnob::storeClamped (float newValue)
{
    const auto clamped = juce::jlimit (minValue, maxValue, newValue);

    if (clamped == value)
        return false;

    // Stored before the notification, so a client that asks for the value in response reads the
    // new one.
    value = clamped;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    return true;
}

// The bracket is opened and closed even if the value turns out not to change, so the owner must
// accept a gesture with no onValueChange inside.
void RotaryKnob::setValueAsGesture (float newValue)
{
    SteppingControl::asGesture (onDragStart, onDragEnd, [this, newValue]
                                { setValue (newValue); });
}

float RotaryKnob::getKeyboardStep() const noexcept
{
    // With a range of 0 to 1 and no stepSize this is 0.01. An empty range gives 0, which stepBy
    // has to reject.
    return stepSize > 0.0f ? stepSize : (maxValue - minValue) / 100.0f;
}

void RotaryKnob::stepBy (int steps)
{
    const auto step = getKeyboardStep();

    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones, before the division below.
    if (! (step > 0.0f))
        return;

    // On whole multiples of the step, counted from the grid point behind the value, so a value a
    // drag left between two points lands on the next one in the direction of travel.
    const auto position = value / step;
    // With a step of 0.1 and a value of 0.37, position is 3.7: up gives floor 3 + 1 = 4, so 0.4;
    // down gives ceil 4 - 1 = 3, so 0.3. The 0.001 absorbs float rounding: a position of 2.9999998
    // counts as 3, where a plain floor would give 2 and the step up would land on 3 again, leaving
    // the knob stuck. The multiples count from zero, not from minValue, and setValue clamps a
    // result past either end.
    const auto index = (steps > 0 ? std::floor (position + 1.0e-3f) : std::ceil (position - 1.0e-3f)) + (float) steps;
    setValueAsGesture (index * step);
}

float RotaryKnob::valueToAngle (float v) const noexcept
{
    // An empty range has no sweep; park it at the start rather than divide by zero.
    if (! (maxValue > minValue))
        return startAngle;

    // For a range of 0 to 1, 0.5 gives 0.5 * 270 - 135 = 0, straight up. v is not clamped, so a
    // value outside the range gives an angle outside the sweep.
    return (v - minValue) / (maxValue - minValue) * sweepDegrees + startAngle;
}

// The inverse of valueToAngle for a range that is not empty; an empty one gives minValue for every
// finite angle. Nothing is clamped here, so callers limit the angle first.
float RotaryKnob::angleToValue (float angleDegrees) const noexcept
{
    return minValue + (angleDegrees - startAngle) / sweepDegrees * (maxValue - minValue);
}

//==============================================================================
void RotaryKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void RotaryKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void RotaryKnob::mouseDown (const juce::MouseEvent& e)
{
    // Sets the point the first mouseDrag measures from; without it that drag would add the
    // distance from where the last one ended, and the knob would jump.
    lastMousePosition = { e.x, e.y };

    if (onDragStart != nullptr)
        onDragStart();
}

void RotaryKnob::mouseDrag (const juce::MouseEvent& e)
{
    // Incremental from the current value, so a drag that starts anywhere on the knob never jumps.
    const auto angle = valueToAngle (value) + (float) (lastMousePosition.y - e.y) * dragDegreesPerPixel;
    // Clamping the angle on each event drops movement past an end, so the knob turns back as soon
    // as the mouse reverses. At 2 degrees per pixel the full sweep takes 135 pixels.
    setValue (angleToValue (juce::jlimit (startAngle, endAngle, angle)));
    lastMousePosition = { e.x, e.y };
}

void RotaryKnob::mouseUp (const juce::MouseEvent&)
{
    if (onDragEnd != nullptr)
        onDragEnd();
}

void RotaryKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A sideways swipe turns the knob the way it turns JUCE's own sliders (left is up); an event
    // that moves neither axis changes nothing.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;

    if (delta == 0.0f)
        return;

    // The sign of the delta counts and its size does not: each event turns 2.5 of 270 degrees, so
    // the full range takes 108 events.
    const auto step = delta > 0.0f ? wheelStepDegrees : -wheelStepDegrees;
    setValueAsGesture (angleToValue (juce::jlimit (startAngle, endAngle, valueToAngle (value) + step)));
}

void RotaryKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE reports the double-click after the second mouse-up, outside the drag's bracket.
    setValueAsGesture (defaultValue);
}

bool RotaryKnob::keyPressed (const juce::KeyPress& key)
{
    // Combinations with a modifier are left unhandled, so they pass on to the parent, where they
    // may be shortcuts.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto moveBy = [this] (int steps)
    { stepBy (steps); };
    const auto moveToEnd = [this] (bool toMaximum)
    { setValueAsGesture (toMaximum ? maxValue : minValue); };
    // Page Up and Page Down move ten steps, a tenth of the range when stepSize is not set.
    return SteppingControl::handleKey (key, 10, moveBy, moveToEnd);
}

void RotaryKnob::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (*this, cause);
}

void RotaryKnob::focusLost (FocusChangeType)
{
    focusRing.focusLost (*this);
}

//==============================================================================
namespace
{
// Lets accessibility clients read and set the knob. It keeps no copy of the value, and a change
// made through it is a whole gesture, reported to the owner like one from the keyboard.
class KnobValue final : public juce::AccessibilityValueInterface
{
public:
    explicit KnobValue (RotaryKnob& k) : knob (k) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.getValue(); }
    juce::String getCurrentValueAsString() const override { return knob.getReadoutText(); }
    void setValue (double newValue) override { knob.setValueAsGesture ((float) newValue); }
    void setValueAsString (const juce::String& newValue) override { setValue (newValue.getDoubleValue()); }

    AccessibleValueRange getRange() const override
    {
        // An empty range is reported as a default-constructed one, since it has no interval to
        // step by.
        if (! (knob.maxValue > knob.minValue))
            return {};

        return { { knob.minValue, knob.maxValue }, knob.getKeyboardStep() };
    }

private:
    RotaryKnob& knob;
};

class KnobAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (RotaryKnob& k)
        : juce::AccessibilityHandler (k, juce::AccessibilityRole::slider, {},
                                      Interfaces { std::make_unique<KnobValue> (k) }),
          knob (k)
    {
    }

    // Read from the label at each query, so the spoken name follows a label changed after
    // construction.
    juce::String getTitle() const override { return knob.label; }
    juce::String getHelp() const override { return knob.getTooltip(); }

private:
    RotaryKnob& knob;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> RotaryKnob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}

//==============================================================================
juce::String RotaryKnob::getReadoutText() const
{
    if (textFromValue != nullptr)
        return textFromValue (value);

    const auto v = (double) value;
    const auto has = [this] (const char* word)
    { return label.containsIgnoreCase (word); };

    // The label picks the unit by containing a word in either case, and the first match wins, so
    // the order of these tests matters for a label that holds several of the words.
    if (has ("RATE") || has ("LFO"))
        return juce::String (v, 2) + " Hz";
    if (has ("PITCH"))
        return juce::String (v, 1) + " st";
    if (has ("MASTER"))
        return juce::String (v, 1) + " dB";
    if (has ("CRUSH") || has ("DEPTH") || has ("DRY"))
        return juce::String (v * 100.0) + "%";
    if (has ("TIME"))
        return juce::String (v) + " ms";
    if (has ("MIX") || has ("FEEDBACK") || has ("SPRAY"))
        return juce::String (v * 100.0) + "%";

    // PAN, like ROOT below, must be the whole label: as a part of it, it would also match longer
    // words. The letter replaces the sign, so -0.5 becomes "L" and 50, and values closer to zero
    // than 0.02 read as centre.
    if (label.equalsIgnoreCase ("PAN"))
    {
        if (std::abs (value) < 0.02f)
            return "C";

        return value < 0.0f ? "L" + juce::String (-v * 100.0)
                            : "R" + juce::String (v * 100.0);
    }

    if (label.equalsIgnoreCase ("ROOT"))
        return noteName (value);

    return juce::String (v);
}

//==============================================================================
void RotaryKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = 0.5f * w;
    const auto cy = 0.45f * h;
    // At the default 80 x 100 this gives a centre of (40, 45) and a radius of 25.6, with the dots
    // 11 pixels further out.
    const auto r = 0.32f * juce::jmin (w, h);

    const auto norm = maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0.0f;
    const auto angle = startAngle + sweepDegrees * norm;

    // Dot ring: the dot nearest the value is lit, the ones before it glow.
    const auto currentDot = (int) (juce::jlimit (0.0f, 1.0f, norm) * (float) (numDots - 1) + 0.5f);

    for (int i = 0; i < numDots; ++i)
    {
        const auto centre = pointAtAngle (cx, cy, r + 11.0f, startAngle + (float) i * sweepDegrees / (float) (numDots - 1));

        if (i < currentDot)
        {
            fillCircle (g, centre, 3.3f, juce::Colour (0xFFAA44FF).withAlpha (hovered ? 0.85f : 0.65f));
        }
        else if (i == currentDot)
        {
            fillCircle (g, centre, 11.0f, juce::Colour (0x40FF44AA));
            fillCircle (g, centre, 4.4f, juce::Colour (0xFFFF44AA));
        }
        else
        {
            fillCircle (g, centre, 2.86f, juce::Colour (0xE62E1E58));
        }
    }

    const juce::Rectangle<float> body (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The body is built in layers, each over the last: an offset shadow, the radial base, a
    // darkening towards the bottom, a highlight at the upper left, then the rim. Their order is
    // what gives the relief.
    g.setColour (juce::Colour (0x8C000000));
    g.fillEllipse (body.translated (2.0f, 2.5f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3E1C78), cx - 0.35f * r, cy - 0.4f * r,
                                             juce::Colour (0xFF0C0620), cx + 0.6f * r, cy + 0.7f * r, true));
    g.fillEllipse (body);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), cx, cy - 0.2f * r,
                                             juce::Colour (0x80000000), cx, cy + r, false));
    g.fillEllipse (body);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x2EFFFFFF), cx - 0.28f * r, cy - 0.5f * r,
                                             juce::Colour (0x00FFFFFF), cx + 0.05f * r, cy - 0.05f * r, true));
    g.fillEllipse (cx - 0.72f * r, cy - 0.88f * r, 0.95f * r, 0.72f * r);

    g.setColour (juce::Colour (0x38AA44FF));
    g.drawEllipse (body, 1.5f);

    g.setColour (juce::Colour (0x40DDAAFF));
    // Clockwise from 12 o'clock, 200 to 340 degrees runs up the left side, the side the highlight
    // is on.
    g.strokePath (makeArc (cx, cy, r, 200.0f, 340.0f), arcStroke (1.2f));

    if (hovered)
    {
        g.setColour (juce::Colour (0x38AA44FF));
        g.drawEllipse (body.expanded (3.5f), 2.5f);
    }

    // At the minimum the arc has no length, so it is left out.
    if (norm > 0.0f)
    {
        g.setColour (juce::Colour (0x8CAA44FF));
        g.strokePath (makeArc (cx, cy, r - 4.0f, startAngle, angle), arcStroke (2.0f));
    }

    const auto tip = pointAtAngle (cx, cy, r - 10.0f, angle);
    g.setColour (juce::Colour (0xFFFF44AA));
    g.drawLine (cx, cy, tip.x, tip.y, 2.0f);

    fillCircle (g, { cx, cy }, 6.0f, juce::Colour (0xFFAA44FF));
    fillCircle (g, { cx, cy }, 3.0f, juce::Colour (0x8CFF44AA));

    // The readout and the caption come after the pointer and the hub, so the text stays legible
    // where they cross it.
    g.setColour (juce::Colour (0xFFEECCFF));
    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    g.drawFittedText (getReadoutText(), 0, (int) (cy - 10.0f), (int) w, 16, juce::Justification::centred, 1);

    g.setColour (juce::Colour (0xF2CC99FF));
    g.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    g.drawFittedText (label, 0, 4, (int) w, 12, juce::Justification::centred, 1);

    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, getLocalBounds().toFloat(), 6.0f);
}
