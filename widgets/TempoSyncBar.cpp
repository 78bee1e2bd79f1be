#include "widgets/TempoSyncBar.h"

#include "app/JuceCompat.h"

#include <cmath>

namespace
{
const char* const divisionCaptions[TempoSyncBar::numDivisions] { "1/2", "1/4", "1/8", "/16", "/32" };
}

TempoSyncBar::TempoSyncBar() = default;

TempoSyncBar::~TempoSyncBar() = default;

float TempoSyncBar::getCellWidth() const noexcept
{
    // Five cells and four one-pixel gaps fill the width exactly.
    return ((float) getWidth() - (float) (numDivisions - 1)) / (float) numDivisions;
}

void TempoSyncBar::mouseDown (const juce::MouseEvent& e)
{
    // Each cell owns the gap after it. Floor rather than truncation, so a press left of the bar
    // cannot land in the first cell.
    const auto idx = (int) std::floor ((float) e.x / (getCellWidth() + 1.0f));

    if (idx < 0 || idx >= numDivisions)
        return;

    selectedDivision = idx == selectedDivision ? -1 : idx;
    repaint();

    if (onDivisionChange != nullptr)
        onDivisionChange (selectedDivision);
}

void TempoSyncBar::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto cw = getCellWidth();

    g.setFont (juce::FontOptions (8.5f, juce::Font::bold));

    for (int i = 0; i < numDivisions; ++i)
    {
        const auto x = (float) i * (cw + 1.0f);
        const auto selected = i == selectedDivision;

        g.setColour (selected ? juce::Colour (0xFF220E3C) : juce::Colour (0xFF1A1230));
        g.fillRoundedRectangle (x, 0.0f, cw, h, 3.0f);

        if (selected)
        {
            g.setColour (juce::Colour (0x1F9933FF));
            g.fillRoundedRectangle (x + 1.0f, 1.0f, cw - 2.0f, h - 2.0f, 2.0f);
        }

        g.setColour (selected ? juce::Colour (0xFF9933FF) : juce::Colour (0xFF664499));
        g.drawRoundedRectangle (x + 0.5f, 0.5f, cw - 1.0f, h - 1.0f, 3.0f, 1.0f);

        g.setColour (selected ? juce::Colour (0xFFCC88FF) : juce::Colour (0xFFAA88CC));
        g.drawText (divisionCaptions[i], (int) x, 0, (int) cw, (int) h, juce::Justification::centred, true);
    }
}
