/*
 * Checks a bar of five cells through clicks, arrow keys, calls from code and rendered pixels. Each
 * test sizes a bar to 80 by 14 pixels, acts on it, then looks at selectedDivision, at the indices
 * given to onDivisionChange or at the image, with -1 standing for no selection. clickAll takes
 * over that callback while it clicks and clears it afterwards, so tests that watch calls from
 * other sources install their own.
 */
#include "WidgetTestHelpers.h"

#include "widgets/TempoSyncBar.h"

#include <vector>

using namespace widgettest;

namespace
{
constexpr int width = 80;
constexpr int height = 14;
constexpr float cellWidth = (width - 4) / 5.0f; // 15.2

// Cells repeat every 16.2 pixels, the cell's 15.2 and a gap of 1: they start at 0, 16.2, 32.4,
// 48.6 and 64.8.
float cellLeft (int i) { return (float) i * (cellWidth + 1.0f); }

std::vector<int> clickAll (TempoSyncBar& bar, std::initializer_list<int> xs)
{
    std::vector<int> reported;
    bar.onDivisionChange = [&] (int idx)
    { reported.push_back (idx); };

    for (auto x : xs)
        bar.mouseDown (mouseAt (bar, x, height / 2));

    // The callback refers to the local vector, so it must be gone before this function returns.
    bar.onDivisionChange = nullptr;
    return reported;
}
} // namespace

TEST (TempoSyncBar, ClickSelectsTheCellThatOwnsThePixel)
{
    // Each one-pixel gap belongs to the cell before it.
    struct Case
    {
        int x;
        int cell;
    };
    // The pixels on both sides of each boundary: 16 lies before 16.2 and is still cell 0, while 17
    // is in cell 1.
    const Case cases[] { { 0, 0 }, { 15, 0 }, { 16, 0 }, { 17, 1 }, { 32, 1 }, { 33, 2 }, { 48, 2 }, { 49, 3 }, { 64, 3 }, { 65, 4 }, { 79, 4 } };

    for (const auto c : cases)
    {
        TempoSyncBar bar;
        bar.setSize (width, height);
        EXPECT_EQ (bar.selectedDivision, -1);
        EXPECT_EQ (clickAll (bar, { c.x }), std::vector<int> { c.cell }) << "x " << c.x;
        EXPECT_EQ (bar.selectedDivision, c.cell);
    }
}

TEST (TempoSyncBar, PressesOutsideTheCellsAreIgnored)
{
    TempoSyncBar bar;
    bar.setSize (width, height);
    // -15 is less than one cell to the left, so a division that truncates towards zero would take
    // it for cell 0; 90 / 16.2 gives 5, one past the last cell.
    EXPECT_TRUE (clickAll (bar, { -1, -15, 90 }).empty());
    EXPECT_EQ (bar.selectedDivision, -1);
}

TEST (TempoSyncBar, ClickingTheLitCellClearsIt)
{
    TempoSyncBar bar;
    bar.setSize (width, height);
    const auto cell2 = (int) cellLeft (2) + 5;
    const auto cell3 = (int) cellLeft (3) + 5;

    EXPECT_EQ (clickAll (bar, { cell2, cell2 }), (std::vector<int> { 2, -1 }));
    EXPECT_EQ (bar.selectedDivision, -1);
    // The bar starts this pair with nothing lit, so the first click selects cell 2 again and the
    // second moves straight to 3 with no -1 between them.
    EXPECT_EQ (clickAll (bar, { cell2, cell3 }), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (bar.selectedDivision, 3);
}

TEST (TempoSyncBar, OnlyTheSelectedCellIsLit)
{
    const juce::Colour litBorder (0xFF9933FF), litText (0xFFCC88FF), litFill (0xFF220E3C);
    const juce::Colour border (0xFF664499), text (0xFFAA88CC), fill (0xFF1A1230);
    // The selected cell's inner fill, 0x1F9933FF, over its background.
    const auto litInner = litFill.interpolatedWith (juce::Colour (0xFF9933FF), 0x1F / 255.0f);

    for (const auto selected : { -1, 2 })
    {
        TempoSyncBar bar;
        bar.setSize (width, height);

        if (selected >= 0)
            clickAll (bar, { (int) cellLeft (selected) + 5 });

        const auto image = render (bar);
        savePng (image, selected < 0 ? "tempo-none" : "tempo-cell2");

        for (int i = 0; i < 5; ++i)
        {
            const auto lit = i == selected;
            // Row 0 at the middle of a cell is its border and row 1 its inner fill; for cell 2 the
            // column is 32.4 + 7.6 = 40.
            const auto middle = (int) (cellLeft (i) + 0.5f * cellWidth);
            const juce::Rectangle<int> cell ((int) cellLeft (i), 0, (int) cellWidth, height);

            EXPECT_TRUE (pixelIs (image, middle, 0, lit ? litBorder : border)) << "cell " << i;
            EXPECT_TRUE (pixelIs (image, middle, 1, lit ? litInner : fill, 3)) << "cell " << i;
            EXPECT_TRUE (areaContains (image, cell, lit ? litText : text, 12)) << "cell " << i;
            // The other state's text colour must be absent, with a tighter tolerance so that
            // blended text edges don't count as a match.
            EXPECT_FALSE (areaContains (image, cell, lit ? text : litText, 4)) << "cell " << i;
        }
    }
}

TEST (TempoSyncBar, ShowsASelectionMadeElsewhereWithoutCallingBack)
{
    TempoSyncBar bar;
    bar.setSize (width, height);
    int calls = 0;
    bar.onDivisionChange = [&] (int)
    { ++calls; };

    struct Case
    {
        int given, shown;
    };
    // Indices outside 0 to 4 show as -1. The 0 before -7 proves that such an index clears a
    // selection instead of leaving it.
    const Case cases[] { { 2, 2 }, { 4, 4 }, { -1, -1 }, { 5, -1 }, { 0, 0 }, { -7, -1 } };

    for (const auto& c : cases)
    {
        bar.setSelectedDivision (c.given);
        EXPECT_EQ (bar.selectedDivision, c.shown) << c.given;
    }

    EXPECT_EQ (calls, 0);

    // A click on the cell shown clears it, as if it had been clicked before.
    bar.setSelectedDivision (2);
    bar.mouseDown (mouseAt (bar, (int) cellLeft (2) + 3, height / 2));
    EXPECT_EQ (bar.selectedDivision, -1);
    EXPECT_EQ (calls, 1);
}

TEST (TempoSyncBar, ArrowKeysWalkTheCells)
{
    TempoSyncBar bar;
    bar.setSize (width, height);
    std::vector<int> reported;
    bar.onDivisionChange = [&] (int idx)
    { reported.push_back (idx); };

    // From nothing selected, right gives 0 and then 1, left gives 0 and end gives 4. The next
    // right has nowhere to go, home gives -1, and the last left stays there. Each of these keys
    // counts as handled even when nothing moves.
    for (auto key : { juce::KeyPress::rightKey, juce::KeyPress::rightKey, juce::KeyPress::leftKey, juce::KeyPress::endKey,
                      juce::KeyPress::rightKey, juce::KeyPress::homeKey, juce::KeyPress::leftKey })
        EXPECT_TRUE (bar.keyPressed (juce::KeyPress (key)));

    // Keys that cannot move the selection report nothing.
    EXPECT_EQ (reported, (std::vector<int> { 0, 1, 0, 4, -1 }));
    EXPECT_EQ (bar.getValueText(), "OFF");
    bar.setSelectedDivision (3);
    EXPECT_EQ (bar.getValueText(), "/16");
    EXPECT_FALSE (bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}
