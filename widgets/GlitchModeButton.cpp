#include "widgets/GlitchModeButton.h"

GlitchModeButton::GlitchModeButton (const juce::String& buttonText, juce::Colour accent)
    : juce::Button (buttonText), accentColour (accent)
{
    setButtonText (buttonText);
}

GlitchModeButton::~GlitchModeButton() = default;
void GlitchModeButton::paintButton (juce::Graphics&, bool, bool) {}
