#include "widgets/GlitchActionButton.h"

#include "app/JuceCompat.h"
#include "widgets/GlitchButtonAccessibilityHandler.h"

GlitchActionButton::GlitchActionButton (const juce::String& buttonText, juce::Colour accent)
    : juce::Button (buttonText),
      accentColour (accent)
{
    setButtonText (buttonText);
}

GlitchActionButton::~GlitchActionButton() = default;

void GlitchActionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto active = shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted;

    g.setColour (shouldDrawButtonAsDown          ? juce::Colour (0xFF2A0E48)
                 : shouldDrawButtonAsHighlighted ? juce::Colour (0xFF1E1038)
                                                 : juce::Colour (0xFF18122E));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (active ? accentColour : accentColour.withAlpha (0.55f));
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 5.0f, 1.5f);

    g.setColour (active ? accentColour : accentColour.withAlpha (0.7f));
    g.setFont (juce::FontOptions (10.5f, juce::Font::bold));
    g.drawText (getButtonText(), 0, 0, (int) w, (int) h, juce::Justification::centred, true);

    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, getLocalBounds().toFloat(), 5.0f);
}

void GlitchActionButton::focusGained (FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    focusRing.focusGained (*this, cause);
}

void GlitchActionButton::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    focusRing.focusLost (*this);
}

std::unique_ptr<juce::AccessibilityHandler> GlitchActionButton::createAccessibilityHandler()
{
    return std::make_unique<GlitchButtonAccessibilityHandler> (*this);
}
