#include "widgets/GlitchModeButton.h"

#include "app/JuceCompat.h"
#include "widgets/GlitchButtonAccessibilityHandler.h"

GlitchModeButton::GlitchModeButton (const juce::String& buttonText, juce::Colour accent)
    : juce::Button (buttonText),
      accentColour (accent)
{
    setButtonText (buttonText);
}

GlitchModeButton::~GlitchModeButton() = default;

void GlitchModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto on = getToggleState();

    auto fillColour = on ? juce::Colour (0xFF220E3C) : juce::Colour (0xFF1A1230);
    auto borderColour = on ? accentColour : juce::Colour (0xFF664499);
    auto textColour = on ? accentColour : juce::Colour (0xFFAA88CC);

    // juce::Button reports a pressed button as highlighted too, so the press needs no look of its own.
    if (shouldDrawButtonAsHighlighted)
    {
        fillColour = fillColour.brighter (0.25f);
        borderColour = borderColour.brighter (0.2f);
        textColour = textColour.brighter (0.3f);
    }

    g.setColour (fillColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    if (on)
    {
        g.setColour (accentColour.withAlpha (0.07f));
        g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f);
    }

    g.setColour (borderColour);
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 5.0f, 1.5f);

    g.setColour (textColour);
    g.setFont (juce::FontOptions (10.5f, juce::Font::bold));
    g.drawText (getButtonText(), 0, 0, (int) w, (int) h, juce::Justification::centred, true);

    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, getLocalBounds().toFloat(), 5.0f);
}

void GlitchModeButton::focusGained (FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    focusRing.focusGained (*this, cause);
}

void GlitchModeButton::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    focusRing.focusLost (*this);
}

std::unique_ptr<juce::AccessibilityHandler> GlitchModeButton::createAccessibilityHandler()
{
    return std::make_unique<GlitchButtonAccessibilityHandler> (*this);
}
