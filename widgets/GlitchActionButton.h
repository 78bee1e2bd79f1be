#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

/** A momentary button that shows only hover and press, in its accent colour. */
class GlitchActionButton final : public juce::Button
{
public:
    GlitchActionButton (const juce::String& buttonText, juce::Colour accent);
    ~GlitchActionButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Name, role and value text for screen readers (GlitchButtonAccessibilityHandler). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Colour accentColour;

private:
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchActionButton)
};
