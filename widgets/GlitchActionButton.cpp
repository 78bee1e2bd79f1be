/*
 * Chooses the face colours from the hover and press flags alone and leaves the drawing to
 * GlitchButton::paintFace.
 */
#include "widgets/GlitchActionButton.h"

void GlitchActionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto active = shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted;
    // Press is tested first: a pressed button counts as highlighted too, so the hover fill would
    // otherwise win.
    const auto fill = shouldDrawButtonAsDown          ? juce::Colour (0xFF2A0E48)
                      : shouldDrawButtonAsHighlighted ? juce::Colour (0xFF1E1038)
                                                      : juce::Colour (0xFF18122E);

    paintFace (g, { fill, active ? accentColour : accentColour.withAlpha (0.55f), active ? accentColour : accentColour.withAlpha (0.7f) }, false);
}
