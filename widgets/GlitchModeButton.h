#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

/**
    A latching selector that draws its toggle state: accent border and text when on, muted
    colours when off, brightened under the mouse. Clicking and toggling are juce::Button's.
*/
class GlitchModeButton final : public juce::Button
{
public:
    GlitchModeButton (const juce::String& buttonText, juce::Colour accent);
    ~GlitchModeButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Name, role and value text for screen readers (GlitchButtonAccessibilityHandler). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Colour accentColour;

private:
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchModeButton)
};
