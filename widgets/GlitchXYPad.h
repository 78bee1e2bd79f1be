#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardWidget.h"

#include <functional>

/**
    A point in the unit square moved by clicks and drags (x to the right, y upwards), drawn as
    a glowing dot on a dark grid. The owner maps the two coordinates to whatever it controls.
    From the keyboard the arrows move the point by one step (a hundredth of the side), Page
    Up/Down move it up or down by ten, Home/End take it to the left or right edge. Each touch
    (mouse-down to mouse-up, or one key) is bracketed by onDragStart/onDragEnd.
*/
class GlitchXYPad final : public KeyboardWidget
{
public:
    GlitchXYPad();
    ~GlitchXYPad() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Named "XY PAD", a slider to screen readers; what the position means (textFromPosition's). */
    juce::String getValueText() const override;

    /** Moves the point without calling onPadChange; each coordinate is clamped to 0..1. */
    void setPosition (float x, float y);

    float padX = 0.09f;
    float padY = 0.0f;

    /** Called with (padX, padY) after every mouse-down and drag event. */
    std::function<void (float, float)> onPadChange;

    /** Called when a touch of the pad begins and ends. Empty by default. */
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    /** Optional text of the position for screen readers; the plain coordinates otherwise. */
    std::function<juce::String (float, float)> textFromPosition;

    static constexpr float keyboardStep = 0.01f;

private:
    bool keyCodePressed (int keyCode) override;
    void moveTo (const juce::MouseEvent&);
    void moveBy (float dx, float dy);
    void report();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchXYPad)
};
