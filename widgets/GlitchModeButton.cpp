#include "widgets/GlitchModeButton.h"

void GlitchModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto on = getToggleState();
    FaceColours colours { on ? juce::Colour (0xFF220E3C) : juce::Colour (0xFF1A1230), on ? accentColour : juce::Colour (0xFF664499),
                          on ? accentColour : juce::Colour (0xFFAA88CC) };

    // juce::Button reports a pressed button as highlighted too, so the press needs no look of its own.
    if (shouldDrawButtonAsHighlighted)
        colours = { colours.fill.brighter (0.25f), colours.border.brighter (0.2f), colours.text.brighter (0.3f) };

    paintFace (g, colours, on);
}
