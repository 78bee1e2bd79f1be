/*
 * Draws a row of five cells and keeps one selected index, -1 meaning none. Clicks and keys work
 * out a target index and pass it to select, which stores it, repaints, tells screen readers and
 * then calls onDivisionChange. setSelectedDivision stores and repaints only, so an owner can
 * mirror its own state without being called back. Painting and hit testing share getCellWidth,
 * which keeps presses aligned with the drawn cells.
 */
#include "widgets/TempoSyncBar.h"

#include "app/JuceCompat.h"

#include <cmath>

namespace
{
// Painted in the cells and returned by getValueText; tooltips use divisionNames. Both are indexed
// by division, so their order must match.
const char* const divisionCaptions[TempoSyncBar::numDivisions] { "1/2", "1/4", "1/8", "/16", "/32" };
const char* const divisionNames[TempoSyncBar::numDivisions] { "1/2", "1/4", "1/8", "1/16", "1/32" };
} // namespace

TempoSyncBar::TempoSyncBar() : KeyboardWidget ("TEMPO SYNC", juce::AccessibilityRole::comboBox) {}

TempoSyncBar::~TempoSyncBar() = default;

float TempoSyncBar::getCellWidth() const noexcept
{
    // Five cells and four one-pixel gaps fill the width exactly.
    return ((float) getWidth() - (float) (numDivisions - 1)) / (float) numDivisions;
}

int TempoSyncBar::cellAt (int x) const noexcept
{
    // Each cell owns the gap after it. Floor rather than truncation, so a press left of the bar
    // cannot land in the first cell.
    const auto idx = (int) std::floor ((float) x / (getCellWidth() + 1.0f));
    // At width 204 a cell is 40 wide and the pitch 41: x = 40 gives 0, x = 41 gives 1, and x = 205
    // gives 5, which becomes -1.
    return juce::isPositiveAndBelow (idx, numDivisions) ? idx : -1;
}

void TempoSyncBar::mouseDown (const juce::MouseEvent& e)
{
    const auto idx = cellAt (e.x);

    if (idx < 0)
        return;

    select (idx == selectedDivision ? -1 : idx);
}

// Doesn't check the range or compare with the old value; callers pass -1 to 4 and only real
// changes. The index is stored first, so the callback already sees it in selectedDivision.
void TempoSyncBar::select (int division)
{
    selectedDivision = division;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (onDivisionChange != nullptr)
        onDivisionChange (selectedDivision);
}

juce::String TempoSyncBar::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String TempoSyncBar::getTooltipAt (juce::Point<int> position) const
{
    // cellAt looks at x alone, so the height is checked here.
    const auto idx = position.y >= 0 && position.y < getHeight() ? cellAt (position.x) : -1;

    if (idx < 0)
        return {};

    if (idx == selectedDivision)
        return "Synced to " + juce::String (divisionNames[idx]) + " notes of the host's tempo. Click again for the free RATE.";

    return "Sync the glitch rate to " + juce::String (divisionNames[idx]) + " notes of the host's tempo.";
}

void TempoSyncBar::setSelectedDivision (int division)
{
    const auto shown = juce::isPositiveAndBelow (division, numDivisions) ? division : -1;

    if (shown == selectedDivision)
        return;

    selectedDivision = shown;
    repaint();
}

bool TempoSyncBar::keyCodePressed (int code)
{
    int target = selectedDivision;

    // -1 sits just left of cell 0, so Right from no selection gives 0.
    if (code == juce::KeyPress::rightKey)
        target = juce::jmin (selectedDivision + 1, numDivisions - 1);
    else if (code == juce::KeyPress::leftKey)
        target = juce::jmax (selectedDivision - 1, -1);
    else if (code == juce::KeyPress::homeKey)
        target = -1;
    else if (code == juce::KeyPress::endKey)
        target = numDivisions - 1;
    else
        return false;

    // At either end the key still counts as handled, but nothing is announced.
    if (target != selectedDivision)
        select (target);

    return true;
}

juce::String TempoSyncBar::getValueText() const
{
    // selectedDivision is public, so it is checked before it indexes the array.
    return juce::isPositiveAndBelow (selectedDivision, numDivisions) ? juce::String (divisionCaptions[selectedDivision])
                                                                     : juce::String ("OFF");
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
        // The half-pixel inset keeps the one-pixel outline inside the cell.
        g.drawRoundedRectangle (x + 0.5f, 0.5f, cw - 1.0f, h - 1.0f, 3.0f, 1.0f);

        g.setColour (selected ? juce::Colour (0xFFCC88FF) : juce::Colour (0xFFAA88CC));
        g.drawText (divisionCaptions[i], (int) x, 0, (int) cw, (int) h, juce::Justification::centred, true);
    }

    paintFocusRing (g, getLocalBounds().toFloat().expanded (1.0f), 3.0f);
}
