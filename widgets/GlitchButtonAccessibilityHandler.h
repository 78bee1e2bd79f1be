#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What a screen reader learns of the editor's buttons: the caption as name, toggle-button role
    and "ON"/"OFF" value text for latching buttons, button role for momentary ones. Press and
    toggle act as a click, so a screen reader's action takes the same path as the mouse.
*/
class GlitchButtonAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit GlitchButtonAccessibilityHandler (juce::Button& buttonToWrap);

    juce::AccessibleState getCurrentState() const override;
    juce::String getTitle() const override;
    juce::String getHelp() const override;

private:
    juce::Button& button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchButtonAccessibilityHandler)
};
