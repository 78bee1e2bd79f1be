#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

#include <functional>

/**
    A small box with a caption and a value on a grid (a count, a choice, a tempo), drawn like the
    tempo bar's cells. A vertical drag moves the value one step per dragStepPixels, the wheel and
    the arrow keys one step; a click without a drag steps to the next value and wraps round when
    clicksStep is set (for choices). Every change the user makes is bracketed by onDragStart and
    onDragEnd, one pair per drag, wheel step, key or click.
*/
class StripValueBox final : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    StripValueBox (const juce::String& caption, float minValue, float maxValue, float step, float initialValue);
    ~StripValueBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Clamps to the range and snaps to the grid; repaints and calls onValueChange when the
        value changed. */
    void setValue (float newValue);

    /** The same without onValueChange (the owner mirroring its source). */
    void setValueSilently (float newValue);

    /** A whole user change: onDragStart, setValue, onDragEnd. */
    void setValueAsGesture (float newValue);

    float getValue() const noexcept { return value; }
    juce::String getValueText() const;

    /** Draws the value fainter, as one not in force (a tempo the host overrides). */
    void setDimmed (bool shouldBeDimmed);
    bool isDimmed() const noexcept { return dimmed; }

    std::function<void (float)> onValueChange;
    std::function<juce::String (float)> textFromValue;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    const juce::String caption;
    const float minValue, maxValue, step;

    /** A click that is no drag steps to the next value, after the last back to the first. */
    bool clicksStep = false;

    static constexpr int dragStepPixels = 4;

private:
    float snapped (float v) const noexcept;
    void stepBy (int steps);

    float value;
    int dragStartY = 0;
    float dragStartValue = 0.0f;
    bool dragged = false;
    bool dimmed = false;
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripValueBox)
};
