#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A momentary button that shows only hover and press, in its accent colour. */
class GlitchActionButton final : public juce::Button
{
public:
    GlitchActionButton (const juce::String& buttonText, juce::Colour accent);
    ~GlitchActionButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour accentColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchActionButton)
};
