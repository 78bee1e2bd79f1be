/*
 * Draws the face that the button kinds colour, and keeps the keyboard focus ring in step with
 * focus. paintFace, called from a subclass's paintButton, layers fill, optional glow, border,
 * label and ring. The focus callbacks feed the ring state that the last layer reads.
 */
#include "widgets/GlitchButton.h"

#include "app/JuceCompat.h"
#include "widgets/GlitchButtonAccessibilityHandler.h"

GlitchButton::GlitchButton (const juce::String& buttonText, juce::Colour accent)
    : juce::Button (buttonText),
      accentColour (accent)
{
    setButtonText (buttonText);
}

GlitchButton::~GlitchButton() = default;

void GlitchButton::paintFace (juce::Graphics& g, const FaceColours& colours, bool glow)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colours.fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    if (glow)
    {
        g.setColour (accentColour.withAlpha (0.07f));
        g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f);
    }

    g.setColour (colours.border);
    // Insetting by half the 1.5 stroke keeps the border inside the bounds: at width 100 the line
    // runs from 0.75 to 99.25 and covers 0 to 100.
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 5.0f, 1.5f);

    g.setColour (colours.text);
    g.setFont (juce::FontOptions (10.5f, juce::Font::bold));
    g.drawText (getButtonText(), 0, 0, (int) w, (int) h, juce::Justification::centred, true);

    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, getLocalBounds().toFloat(), 5.0f);
}

void GlitchButton::focusGained (FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    focusRing.focusGained (*this, cause);
}

void GlitchButton::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    focusRing.focusLost (*this);
}

std::unique_ptr<juce::AccessibilityHandler> GlitchButton::createAccessibilityHandler()
{
    return std::make_unique<GlitchButtonAccessibilityHandler> (*this);
}
