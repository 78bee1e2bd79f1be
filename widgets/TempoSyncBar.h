#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardWidget.h"

#include <functional>

/**
    Five cells choosing a tempo-sync division ("1/2" ... "/32"). A click selects a cell; a
    click on the selected cell clears the selection (-1, not synced). From the keyboard Right
    and Left move the selection along the cells (Left from the first cell clears it), Home
    clears it and End selects the last cell.
*/
class TempoSyncBar final : public KeyboardWidget,
                           public juce::TooltipClient
{
public:
    TempoSyncBar();
    ~TempoSyncBar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Shows a selection made elsewhere (-1 or 0..4; anything else counts as -1), without
        calling onDivisionChange. */
    void setSelectedDivision (int division);

    /** Combo-box role and "TEMPO SYNC" as name to screen readers; the lit cell's caption (or "OFF"). */
    juce::String getValueText() const override;

    /** What the cell under the mouse does. */
    juce::String getTooltip() override;

    /** What the cell at a position does; empty outside the cells. */
    juce::String getTooltipAt (juce::Point<int> position) const;

    static constexpr int numDivisions = 5;

    /** Called with the new selectedDivision after a click changed it. */
    std::function<void (int)> onDivisionChange;

    /** Index 0..4 of the lit cell, or -1 for none. */
    int selectedDivision = -1;

private:
    bool keyCodePressed (int keyCode) override;
    float getCellWidth() const noexcept;
    int cellAt (int x) const noexcept;
    void select (int division);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSyncBar)
};
