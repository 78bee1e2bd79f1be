#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

/**
    What the editor's buttons share: an accent colour, the face (a rounded fill, a border and the
    bold centred label), the focus ring while the keyboard brought focus, and the text screen
    readers hear. The kinds differ only in the colours they paint the face with.
*/
class GlitchButton : public juce::Button
{
public:
    GlitchButton (const juce::String& buttonText, juce::Colour accent);
    ~GlitchButton() override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Name, role and value text for screen readers (GlitchButtonAccessibilityHandler). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Colour accentColour;

protected:
    struct FaceColours
    {
        juce::Colour fill, border, text;
    };

    /** The face in these colours; glow washes the inside with the accent (a latched button). */
    void paintFace (juce::Graphics& g, const FaceColours& colours, bool glow);

private:
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchButton)
};
