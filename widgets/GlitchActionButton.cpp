#include "widgets/GlitchActionButton.h"

GlitchActionButton::GlitchActionButton (const juce::String& buttonText, juce::Colour accent)
    : juce::Button (buttonText), accentColour (accent)
{
    setButtonText (buttonText);
}

GlitchActionButton::~GlitchActionButton() = default;
void GlitchActionButton::paintButton (juce::Graphics&, bool, bool) {}
