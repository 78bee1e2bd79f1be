#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

#include <functional>

/**
    The editor's self-drawn rotary control: one float inside [minValue, maxValue], turned by
    vertical drags (2 degrees per pixel) and the wheel (2.5 degrees per event) over a 270 degree
    sweep. From the keyboard: arrows step by stepSize, Page Up/Down by ten steps, Home/End go to
    the ends; a double-click returns to defaultValue. It knows nothing of parameters; the owner
    wires the callbacks. Every change the user makes is bracketed by onDragStart/onDragEnd, so
    the owner can report it to a host as one gesture.
*/
class RotaryKnob final : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    /** Stores the initial value as given; the first setter call clamps it. Size 80 x 100. */
    RotaryKnob (const juce::String& label, float minValue, float maxValue, float initialValue);
    ~RotaryKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;

    /** Slider role, the caption as name, the readout as value text. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Clamps, and on a change stores, repaints and calls onValueChange. */
    void setValue (float newValue);

    /** As setValue, without calling onValueChange: for mirroring values from elsewhere. */
    void setValueSilently (float newValue);

    float getValue() const noexcept { return value; }
    bool isHovered() const noexcept { return hovered; }

    /** The centre readout: textFromValue when set, otherwise the caption-driven format. */
    juce::String getReadoutText() const;

    /** Degrees clockwise from 12 o'clock: minValue is -135, maxValue is +135. */
    float valueToAngle (float v) const noexcept;
    float angleToValue (float angleDegrees) const noexcept;

    /** One keyboard step: stepSize, or a hundredth of the range when stepSize is not positive. */
    float getKeyboardStep() const noexcept;

    /** A change from the keyboard, a screen reader or a double-click: one whole gesture. */
    void setValueAsGesture (float newValue);

    std::function<void (float)> onValueChange;
    std::function<juce::String (float)> textFromValue;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    juce::String label;
    float minValue;
    float maxValue;
    float value;

    /** Where a double-click puts the knob: the initial value given to the constructor. */
    float defaultValue;

    /** Value change per arrow key; keys move the value to whole multiples of it. See getKeyboardStep. */
    float stepSize = 0.0f;

private:
    bool storeClamped (float newValue);
    void stepBy (int steps);

    KeyboardFocusRing focusRing;

    juce::Point<int> lastMousePosition;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnob)
};
