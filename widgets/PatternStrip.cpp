/*
 * Keeps the values of sixteen step cells, edits them by mouse and keyboard, and paints them.
 * Clicks, drags and keys all change cells through userSets, which tells the owner; the owner's
 * setters only store and repaint. A drag lives from mouseDown, which fixes paintValue and
 * lastPaintedCell, to mouseUp, which resets paintValue. Because 0 is a rest, a mode's label and
 * colour sit at its value minus one. Hit tests, repaints and painting share getCellBounds.
 */
#include "widgets/PatternStrip.h"

#include "app/JuceCompat.h"

#include <cmath>

PatternStrip::PatternStrip (std::array<juce::String, numModes> modeLabels, std::array<juce::Colour, numModes> modeColours)
    : labels (std::move (modeLabels)),
      colours (modeColours)
{
    setWantsKeyboardFocus (true);
    setTitle ("PATTERN");
}

PatternStrip::~PatternStrip() = default;

juce::Rectangle<float> PatternStrip::getCellBounds (int index) const noexcept
{
    // Sixteen cells and fifteen gaps fill the width exactly.
    const auto width = ((float) getWidth() - cellGap * (numCells - 1)) / numCells;
    return { (float) index * (width + cellGap), 0.0f, width, (float) getHeight() };
}

int PatternStrip::cellAt (int x) const noexcept
{
    // The left edge of cell 1 is one cell plus one gap. At 685 pixels wide a cell is (685 - 45) /
    // 16 = 40, so the pitch is 43.
    const auto pitch = getCellBounds (1).getX();

    if (! (pitch > 0.0f))
        return -1;

    // Each cell owns the gap after it.
    const auto index = (int) std::floor ((float) x / pitch);
    // With a pitch of 43, x 42 is still cell 0 and x 43 is cell 1. Flooring sends x -1 to index
    // -1, which is refused; a plain cast would round it to cell 0.
    return juce::isPositiveAndBelow (index, numCells) ? index : -1;
}

void PatternStrip::repaintCell (int index)
{
    // An index of -1 is ignored, so setPlayingCell can pass "no cell" straight in. The extra pixel
    // leaves room for soft edges, and paint tests the same enlarged rectangle against the clip, so
    // change both together.
    if (juce::isPositiveAndBelow (index, numCells))
        repaint (getCellBounds (index).getSmallestIntegerContainer().expanded (1));
}

void PatternStrip::setCell (int index, int value)
{
    if (! juce::isPositiveAndBelow (index, numCells))
        return;

    value = juce::jlimit (0, numModes, value);

    if (cells[(size_t) index] != value)
    {
        cells[(size_t) index] = value;
        repaintCell (index);
    }
}

void PatternStrip::setActiveCount (int count)
{
    count = juce::jlimit (1, numCells, count);

    if (count != activeCount)
    {
        // Only cells between the two counts change their dimming: going from 16 to 12 repaints 12
        // to 15.
        const auto low = juce::jmin (count, activeCount);
        const auto high = juce::jmax (count, activeCount);
        activeCount = count;

        for (int i = low; i < high; ++i)
            repaintCell (i);
    }
}

void PatternStrip::setPlayingCell (int index)
{
    if (! juce::isPositiveAndBelow (index, numCells))
        index = -1;

    if (index != playingCell)
    {
        // The old cell loses its bright edge and the new one gains it, so both are repainted, one
        // on each side of the change.
        repaintCell (playingCell);
        playingCell = index;
        repaintCell (playingCell);
    }
}

void PatternStrip::userSets (int index, int value)
{
    // A cell that already holds the value ends here without callbacks, so a drag resting on one
    // cell does not report it again.
    if (! juce::isPositiveAndBelow (index, numCells) || cells[(size_t) index] == value)
        return;

    if (onChangeStart != nullptr)
        onChangeStart (index);

    // Stored before the screen reader and the owner are told, so either one reading the cell back
    // finds the new value.
    setCell (index, value);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    if (onCellChange != nullptr)
        onCellChange (index, value);

    if (onChangeEnd != nullptr)
        onChangeEnd (index);
}

void PatternStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto index = cellAt (e.x);

    if (index < 0)
        return;

    // The clicked cell also becomes the one the keyboard works on.
    focusedCell = index;
    lastPaintedCell = index;
    // The remainder by 7 wraps the last mode to a rest: 5 becomes 6, and 6 becomes 0. The result
    // is kept as the value for the whole drag, so later cells take it as it is and do not step on
    // from their own.
    paintValue = e.mods.isPopupMenu() ? 0 : (cells[(size_t) index] + 1) % (numModes + 1);
    userSets (index, paintValue);
}

void PatternStrip::mouseDrag (const juce::MouseEvent& e)
{
    // Nothing is painted if the press missed the cells, or while the mouse is more than one strip
    // height above or below: for a strip 20 high, outside y -20 to 40. Straying further does not
    // end the drag; on return it fills in from lastPaintedCell.
    if (paintValue < 0 || e.y < -getHeight() || e.y > 2 * getHeight())
        return;

    // Clamped rather than refused as in cellAt, so a drag that runs past either end still reaches
    // the end cell.
    const auto index = juce::jlimit (0, numCells - 1, (int) std::floor ((float) e.x / getCellBounds (1).getX()));

    // A fast drag skips cells between two events; they are painted too.
    for (int i = juce::jmin (index, lastPaintedCell); i <= juce::jmax (index, lastPaintedCell); ++i)
        userSets (i, paintValue);

    lastPaintedCell = index;
}

void PatternStrip::mouseUp (const juce::MouseEvent&)
{
    paintValue = -1;
}

bool PatternStrip::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Moves the keyboard's cell, stopping at the ends without wrapping. The old and new cells are
    // repainted for the ring, and screen readers are told because the strip's value text describes
    // the focused cell.
    const auto moveTo = [this] (int index)
    {
        repaintCell (focusedCell);
        focusedCell = juce::jlimit (0, numCells - 1, index);
        repaintCell (focusedCell);

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    };

    if (code == juce::KeyPress::rightKey)
        moveTo (focusedCell + 1);
    else if (code == juce::KeyPress::leftKey)
        moveTo (focusedCell - 1);
    else if (code == juce::KeyPress::homeKey)
        moveTo (0);
    else if (code == juce::KeyPress::endKey)
        moveTo (numCells - 1);
    else if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        userSets (focusedCell, (cells[(size_t) focusedCell] + 1) % (numModes + 1));
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        userSets (focusedCell, 0);
    else
        return false;

    return true;
}

void PatternStrip::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (*this, cause);
}

void PatternStrip::focusLost (FocusChangeType)
{
    focusRing.focusLost (*this);
}

juce::String PatternStrip::describeCell (int index) const
{
    if (! juce::isPositiveAndBelow (index, numCells))
        return {};

    const auto value = cells[(size_t) index];
    // With eight active steps, index 11 holding 0 reads "Step 12: rest (past the last step)".
    return "Step " + juce::String (index + 1) + ": " + (value > 0 ? labels[(size_t) value - 1] : juce::String ("rest"))
           + (index >= activeCount ? " (past the last step)" : "");
}

juce::String PatternStrip::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String PatternStrip::getTooltipAt (juce::Point<int> position) const
{
    // cellAt looks at x alone, so the height is checked here; off the cells the text is empty.
    const auto index = position.y >= 0 && position.y < getHeight() ? cellAt (position.x) : -1;

    if (index < 0)
        return {};

    return describeCell (index) + ". Click for the next mode, right-click or Delete for a rest; drag to paint the first cell's choice.";
}

void PatternStrip::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    for (int i = 0; i < numCells; ++i)
    {
        const auto cell = getCellBounds (i);

        // A change of one cell repaints little more than that cell, and the rest are skipped here.
        if (! clip.intersects (cell.getSmallestIntegerContainer().expanded (1)))
            continue;

        const auto value = cells[(size_t) i];
        const auto active = i < activeCount;
        const auto playing = i == playingCell;
        // Multiplies the alphas of the fill, outline and label, so a cell past the active count
        // keeps its look but fades: a playing mode's fill goes from 0.85 to about 0.30. The
        // playing edge below is not dimmed.
        const auto alpha = active ? 1.0f : 0.35f;

        if (value > 0)
        {
            const auto colour = colours[(size_t) value - 1];
            g.setColour (colour.withAlpha ((playing ? 0.85f : 0.45f) * alpha));
            g.fillRoundedRectangle (cell, 3.0f);
            g.setColour (colour.withAlpha (alpha));
            g.drawRoundedRectangle (cell.reduced (0.5f), 3.0f, 1.0f);
            g.setFont (juce::FontOptions (9.0f, juce::Font::bold));
            g.setColour (juce::Colour (0xFFFFFFFF).withAlpha (0.95f * alpha));
            g.drawText (labels[(size_t) value - 1], cell.toNearestInt(), juce::Justification::centred, true);
        }
        else
        {
            g.setColour (juce::Colour (0xFF1A1230).withAlpha (alpha));
            g.fillRoundedRectangle (cell, 3.0f);
            g.setColour (juce::Colour (0xFF664499).withAlpha (alpha));
            g.drawRoundedRectangle (cell.reduced (0.5f), 3.0f, 1.0f);
        }

        // The step playing now: a bright edge whatever the cell holds.
        if (playing)
        {
            g.setColour (juce::Colour (0xFFFFEEFF));
            g.drawRoundedRectangle (cell.reduced (1.0f), 3.0f, 2.0f);
        }

        // Drawn after the playing edge, so the ring stays visible when the focused cell is also
        // the playing one.
        if (focusRing.isShown (*this) && i == focusedCell)
            KeyboardFocusRing::draw (g, cell, 3.0f);
    }
}

//==============================================================================
namespace
{
class StripValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit StripValue (PatternStrip& s) : strip (s) {}

    bool isReadOnly() const override { return true; }
    // Looks up the focused cell at each query, so the text follows both key moves and edits.
    juce::String getCurrentValueAsString() const override { return strip.describeCell (strip.getFocusedCell()); }
    void setValueAsString (const juce::String&) override {}

private:
    PatternStrip& strip;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> PatternStrip::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<StripValue> (*this) });
}
