/*
 * Paints a header button as a translucent rounded box that grows more opaque on hover and press,
 * and supplies an accessibility handler that prefers the component's title to its visible text.
 */
#include "editor/HeaderButton.h"

#include "app/JuceCompat.h"
#include "widgets/GlitchButtonAccessibilityHandler.h"

HeaderButton::HeaderButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
    setButtonText (buttonText);
}

HeaderButton::~HeaderButton() = default;

void HeaderButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const juce::Colour violet (accent);
    const auto area = getLocalBounds().toFloat();
    const auto active = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;

    // Down is tested first because active is also true while pressed: 0.5 pressed, 0.38 only
    // hovered, 0.25 idle.
    g.setColour (violet.withAlpha (shouldDrawButtonAsDown ? 0.5f : active ? 0.38f
                                                                          : 0.25f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (violet.withAlpha (active ? 0.9f : 0.6f));
    // The 1 px stroke is centred on its path, so the half-pixel inset keeps its outer half from
    // being clipped at the bounds.
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    g.setColour (juce::Colour (textColour));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

namespace
{
/** A button whose text is a sign ("◀") is named by its title instead. */
class HeaderButtonAccessibilityHandler final : public GlitchButtonAccessibilityHandler
{
public:
    explicit HeaderButtonAccessibilityHandler (juce::Button& b) : GlitchButtonAccessibilityHandler (b),
                                                                  button (b) {}

    juce::String getTitle() const override
    {
        // With no title set on the component, the base handler's naming applies, so a button with
        // readable text needs none.
        return button.getTitle().isNotEmpty() ? button.getTitle() : GlitchButtonAccessibilityHandler::getTitle();
    }

private:
    juce::Button& button;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> HeaderButton::createAccessibilityHandler()
{
    return std::make_unique<HeaderButtonAccessibilityHandler> (*this);
}
