#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    A point in the unit square moved by clicks and drags (x to the right, y upwards), drawn as
    a glowing dot on a dark grid. The owner maps the two coordinates to whatever it controls.
*/
class GlitchXYPad final : public juce::Component
{
public:
    GlitchXYPad();
    ~GlitchXYPad() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Moves the point without calling onPadChange; each coordinate is clamped to 0..1. */
    void setPosition (float x, float y);

    float padX = 0.09f;
    float padY = 0.0f;

    /** Called with (padX, padY) after every mouse-down and drag event. */
    std::function<void (float, float)> onPadChange;

private:
    void moveTo (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchXYPad)
};
