/*
 * Checks a step strip by rendering it before and after a playing-step change and comparing pixels
 * cell by cell, then by asking which cell lies under an x position and what its tip says. A
 * separate test drives a numeric box with made-up mouse, wheel and key events and counts the
 * gesture callbacks around them. State carries over from one assertion to the next within a test,
 * so the order of calls matters.
 */
#include "tests/widgets/WidgetTestHelpers.h"

#include "widgets/PatternStrip.h"
#include "widgets/StripValueBox.h"

namespace
{
const std::array<juce::Colour, PatternStrip::numModes> colours { juce::Colour (0xFFFF44AA), juce::Colour (0xFFFFAA33),
                                                                 juce::Colour (0xFF22DDCC), juce::Colour (0xFF22AAFF),
                                                                 juce::Colour (0xFF22FF88), juce::Colour (0xFFBB44FF) };

// The size fixes the numbers used below: 15 gaps of 3 pixels leave 715 of the 760 pixels for 16
// cells, so a new cell starts every 47.69 pixels.
std::unique_ptr<PatternStrip> makeStrip()
{
    auto strip = std::make_unique<PatternStrip> (std::array<juce::String, PatternStrip::numModes> { "STTR", "CRSH", "MODR", "GATE", "STRT", "SCAT" },
                                                 colours);
    strip->setSize (760, 66);
    return strip;
}
} // namespace

TEST (PatternStrip, ThePlayingCellIsLitAndOnlyTheCellsThatChangeRepaint)
{
    auto strip = makeStrip();
    strip->setCell (3, 1);

    // Taken before any step plays, as the baseline that shows the bright edge comes from playing
    // and not from the cell's own colour.
    const auto dark = widgettest::render (*strip);
    strip->setPlayingCell (3);
    const auto lit = widgettest::render (*strip);

    // The bright edge, one pixel in from the cell's left side, halfway down.
    const auto edge = strip->getCellBounds (3).getTopLeft().toInt() + juce::Point<int> (1, 33);
    EXPECT_GT (lit.getPixelAt (edge.x, edge.y).getBrightness(), 0.9f);
    EXPECT_LT (dark.getPixelAt (edge.x, edge.y).getBrightness(), 0.9f);

    // The step moves on: only the old and the new cell differ.
    strip->setPlayingCell (4);
    const auto next = widgettest::render (*strip);

    for (int cell = 0; cell < PatternStrip::numCells; ++cell)
    {
        // Rounding outwards covers partly filled edge columns without touching a neighbour: cell 3
        // becomes columns 143 to 187 and cell 4 starts at 190.
        const auto area = strip->getCellBounds (cell).getSmallestIntegerContainer();
        auto same = true;

        for (int y = area.getY(); y < area.getBottom() && same; ++y)
            for (int x = area.getX(); x < area.getRight() && same; ++x)
                same = lit.getPixelAt (x, y) == next.getPixelAt (x, y);

        EXPECT_EQ (same, cell != 3 && cell != 4) << cell;
    }

    // Outside the cells no step plays.
    strip->setPlayingCell (16);
    EXPECT_EQ (strip->getPlayingCell(), -1);
}

TEST (PatternStrip, CellsAndTheirTipsFollowThePosition)
{
    auto strip = makeStrip();

    // 760 wide: cells 44.69 wide with 3-pixel gaps, each owning the gap after it.
    EXPECT_EQ (strip->cellAt (0), 0);
    EXPECT_EQ (strip->cellAt (46), 0);
    EXPECT_EQ (strip->cellAt (48), 1);
    EXPECT_EQ (strip->cellAt (759), 15);
    EXPECT_EQ (strip->cellAt (-1), -1);
    EXPECT_EQ (strip->cellAt (775), -1);

    // Cell values count from 1, with 0 as the rest, so 6 picks the sixth label, SCAT.
    strip->setCell (0, 6);
    strip->setActiveCount (4);
    EXPECT_TRUE (strip->getTooltipAt ({ 10, 10 }).startsWith ("Step 1: SCAT."));
    EXPECT_TRUE (strip->getTooltipAt ({ 740, 10 }).startsWith ("Step 16: rest (past the last step)."));
    EXPECT_TRUE (strip->getTooltipAt ({ 10, 70 }).isEmpty());

    // Values outside the choices are held to them.
    strip->setCell (2, 9);
    EXPECT_EQ (strip->getCell (2), PatternStrip::numModes);
    strip->setCell (2, -3);
    EXPECT_EQ (strip->getCell (2), 0);
}

TEST (StripValueBox, DragsWheelsKeysAndClicksStepOnTheGridWithinTheRange)
{
    StripValueBox box ("STEPS", 1.0f, 16.0f, 1.0f, 16.0f);
    box.setSize (80, 22);
    int starts = 0, ends = 0;
    box.onDragStart = [&starts]
    { ++starts; };
    box.onDragEnd = [&ends]
    { ++ends; };

    box.mouseDown (widgettest::mouseAt (box, 40, 10));
    // Three whole steps plus one spare pixel, downwards, lower the value from 16 to 13.
    box.mouseDrag (widgettest::mouseAt (box, 40, 10 + 3 * StripValueBox::dragStepPixels + 1));
    box.mouseUp (widgettest::mouseAt (box, 40, 10 + 3 * StripValueBox::dragStepPixels + 1));
    EXPECT_EQ (box.getValue(), 13.0f);

    // Half a wheel unit still moves one full step.
    box.mouseWheelMove (widgettest::mouseAt (box, 40, 10), widgettest::wheelDelta (0.5f));
    EXPECT_EQ (box.getValue(), 14.0f);
    box.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_EQ (box.getValue(), 1.0f);
    box.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (box.getValue(), 1.0f);
    // Drag, wheel, home and down make four gestures; the down key counts although the value was
    // already at the minimum.
    EXPECT_EQ (starts, 4);
    EXPECT_EQ (ends, 4);

    // A click without a drag changes nothing unless the box steps on clicks, then it wraps.
    box.mouseDown (widgettest::mouseAt (box, 40, 10));
    box.mouseUp (widgettest::mouseAt (box, 40, 10));
    EXPECT_EQ (box.getValue(), 1.0f);
    box.clicksStep = true;
    // Starting from the maximum makes the next click step past the end, which shows the wrap to 1.
    box.setValueSilently (16.0f);
    box.mouseDown (widgettest::mouseAt (box, 40, 10));
    box.mouseUp (widgettest::mouseAt (box, 40, 10));
    EXPECT_EQ (box.getValue(), 1.0f);

    // Values from outside snap to the grid and stay in the range; a NaN changes nothing.
    box.setValueSilently (7.6f);
    EXPECT_EQ (box.getValue(), 8.0f);
    box.setValueSilently (99.0f);
    EXPECT_EQ (box.getValue(), 16.0f);
    box.setValueSilently (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (box.getValue(), 16.0f);
    EXPECT_EQ (box.getValueText(), "16");
}
