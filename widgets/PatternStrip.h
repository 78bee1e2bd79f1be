#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KeyboardFocusRing.h"

#include <array>
#include <functional>

/**
    A row of sixteen step cells. Each holds 0 for a rest or 1..numModes for a mode, drawn in
    that mode's colour with its short label. A click gives a cell the next value (after the last
    mode, a rest), a right click or Delete makes it a rest, and a drag across cells gives each the
    value the first cell took. Cells past the active count are dimmed; the playing one is lit.
    From the keyboard Left and Right choose a cell, Space or Return step it, Delete clears it.
*/
class PatternStrip final : public juce::Component,
                           public juce::TooltipClient
{
public:
    static constexpr int numCells = 16;
    static constexpr int numModes = 6;

    /** The short label and the colour of each mode, in mode order. */
    PatternStrip (std::array<juce::String, numModes> modeLabels, std::array<juce::Colour, numModes> modeColours);
    ~PatternStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String getTooltip() override;
    juce::String getTooltipAt (juce::Point<int> position) const;

    /** Mirrors a cell's value without calling onCellChange; repaints only that cell. */
    void setCell (int index, int value);
    int getCell (int index) const noexcept { return cells[(size_t) index]; }

    void setActiveCount (int count);
    int getActiveCount() const noexcept { return activeCount; }

    /** The lit cell, or -1 for none. */
    void setPlayingCell (int index);
    int getPlayingCell() const noexcept { return playingCell; }

    /** The cell under an x position, or -1. */
    int cellAt (int x) const noexcept;
    juce::Rectangle<float> getCellBounds (int index) const noexcept;

    /** The cell the keyboard works on. */
    int getFocusedCell() const noexcept { return focusedCell; }

    /** What a cell holds, in words ("Step 3: STUTTER", "Step 4: rest"). */
    juce::String describeCell (int index) const;

    /** Called with (cell, value) when the user changed a cell; onChangeStart and onChangeEnd
        bracket each change. */
    std::function<void (int, int)> onCellChange;
    std::function<void (int)> onChangeStart;
    std::function<void (int)> onChangeEnd;

    static constexpr float cellGap = 3.0f;

private:
    void userSets (int index, int value);
    void repaintCell (int index);

    std::array<juce::String, numModes> labels;
    std::array<juce::Colour, numModes> colours;
    std::array<int, numCells> cells {};
    int activeCount = numCells;
    int playingCell = -1;
    int focusedCell = 0;

    /** The value a drag paints, or -1 outside a drag. */
    int paintValue = -1;
    int lastPaintedCell = -1;
    KeyboardFocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternStrip)
};
