#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

/**
    A widget worked from the keyboard as well as the mouse: it takes focus, shows the focus
    ring while the keyboard brought focus, hears keys without modifiers (with one, a key is a
    shortcut of the window's) and gives screen readers its title, its role and its value text,
    read-only (the keys change it).
*/
class KeyboardWidget : public juce::Component
{
public:
    KeyboardWidget (const juce::String& title, juce::AccessibilityRole role);
    ~KeyboardWidget() override;

    bool keyPressed (const juce::KeyPress&) final;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What the widget shows, for screen readers. */
    virtual juce::String getValueText() const = 0;

protected:
    /** A key without modifiers; returns whether the widget used it. */
    virtual bool keyCodePressed (int keyCode) = 0;

    /** The focus ring on bounds while the keyboard brought focus. */
    void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize) const;

private:
    const juce::AccessibilityRole role;
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardWidget)
};
