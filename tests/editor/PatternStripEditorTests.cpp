/*
 * Drives the step pattern strip, the controls around it and the filter button through synthetic
 * mouse, wheel and key events, then checks the processor's slot values, the gestures a host would
 * see and the drawn pixels. Input on a control reaches the processor at once, while a value set on
 * the processor shows in the editor only after a tick, so tests that go that way call tick()
 * before looking. HostRecorder is attached just around the input under test, so that other
 * parameter writes stay out of its counts. The fixture tests work on an unprepared processor with
 * no audio running; the last test prepares its own and processes blocks to move the playing step.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/EditorLayout.h"

#include <map>
#include <set>

namespace
{
using editortest::click;
using editortest::colourDistance;
using editortest::EditorFixture;
using editortest::mouseAt;
using editortest::over;
namespace Slot = vexatone::Slot;
namespace layout = vexatone::editorLayout;

// Counts parameter changes and gesture begins and ends by host parameter index. The processor
// keeps a plain pointer to its listeners, so a recorder has to be removed before it goes out of
// scope.
class HostRecorder final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
        // A change counts as outside when no gesture is open on that same index. Begin, change,
        // end adds 0; one more change after the end finds open at 0 and adds 1. An index never
        // seen before starts at 0, so a change with no begin at all is caught too.
        outside += open[index] > 0 ? 0 : 1;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index], ++open[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index], --open[index]; }

    // open is the current nesting depth, begins less ends, while the other three only grow.
    std::map<int, int> changes, begins, ends, open;
    int outside = 0;
};

// A single right-button press at a point in the component's own coordinates. The event also names
// the component as its originator, and the press position equals the current one, so it reads as a
// click that has not moved.
juce::MouseEvent rightClickAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();

    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false };
}

/** The middle of a cell, in the strip's own coordinates. */
juce::Point<int> cellCentre (PatternStrip& strip, int cell)
{
    return strip.getCellBounds (cell).getCentre().toInt();
}

juce::MouseWheelDetails widgetWheel (float deltaY)
{
    // The braces zero the horizontal delta and the reversed, smooth and inertial flags, leaving
    // the vertical delta as the sole input.
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    return details;
}

// Maps a slot to the index HostRecorder counts by. Only for slots that have a host parameter, as
// the result is used without a null check; Slot::ownTempo has none.
int parameterIndex (KorvaxProcessor& processor, int slot)
{
    return processor.getParameterForSlot (slot)->getParameterIndex();
}
} // namespace

TEST_F (EditorFixture, StepCellsSpanTheStripAndClicksSetTheirParameters)
{
    auto& strip = access->patternStrip();
    EXPECT_EQ (strip.getBounds().getX(), 20);
    EXPECT_EQ (strip.getBounds().getRight(), 780);
    EXPECT_GE (strip.getY(), KorvaxEditor::topDesignHeight);
    // Cell bounds are relative to the strip, so the last cell ends at 780 - 20 = 760, flush with
    // the strip's right edge.
    EXPECT_NEAR (strip.getCellBounds (15).getRight(), 760.0f, 0.01f);

    HostRecorder host;
    processor.addListener (&host);

    // A click: the next mode; again: the one after; a right click: a rest.
    const auto third = cellCentre (strip, 2);
    strip.mouseDown (mouseAt (strip, third.x, third.y));
    strip.mouseUp (mouseAt (strip, third.x, third.y));
    EXPECT_EQ (processor.getSlotValue (Slot::step1 + 2), 1.0f);
    EXPECT_EQ (processor.getParameterForSlot (Slot::step1 + 2)->getCurrentValueAsText(), "STUTTER");

    strip.mouseDown (mouseAt (strip, third.x, third.y));
    strip.mouseUp (mouseAt (strip, third.x, third.y));
    // The second click goes on from the stored value, 1 to 2, rather than starting again from a
    // rest.
    EXPECT_EQ (processor.getSlotValue (Slot::step1 + 2), 2.0f);

    strip.mouseDown (rightClickAt (strip, third.x, third.y));
    strip.mouseUp (rightClickAt (strip, third.x, third.y));
    // The right click goes straight to 0 from mode 2, where another left click would have gone on
    // to the next mode.
    EXPECT_EQ (processor.getSlotValue (Slot::step1 + 2), 0.0f);

    // A drag from cell 5 to cell 8 paints the first cell's new value on each.
    const auto from = cellCentre (strip, 4);
    const auto to = cellCentre (strip, 7);
    strip.mouseDown (mouseAt (strip, from.x, from.y));
    // Two drag events have to cover three further cells, so at least one cell never has the mouse
    // on it. The strip must fill in the cells between one event and the next, as a fast drag
    // needs.
    strip.mouseDrag (mouseAt (strip, (from.x + to.x) / 2, from.y));
    strip.mouseDrag (mouseAt (strip, to.x, to.y));
    strip.mouseUp (mouseAt (strip, to.x, to.y));

    // Cell 4 was a rest, so its next value, 1, is what gets painted. The other cells are checked
    // for 0, which shows that the drag did not spill past either end.
    for (int cell = 0; cell < PatternStrip::numCells; ++cell)
        EXPECT_EQ (processor.getSlotValue (Slot::step1 + cell), cell >= 4 && cell <= 7 ? 1.0f : 0.0f) << cell;

    // The keyboard: Delete rests the focused cell, Space steps it.
    strip.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    // Focus stays on cell 4, where the drag began, not on cell 7, where it ended.
    EXPECT_EQ (processor.getSlotValue (Slot::step1 + 4), 0.0f);
    strip.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    strip.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    // The right key moves focus to cell 5, which the drag left at 1, so Space takes it to 2.
    EXPECT_EQ (processor.getSlotValue (Slot::step1 + 5), 2.0f);

    processor.removeListener (&host);

    // Every change lay inside a gesture of its own step's parameter.
    EXPECT_EQ (host.outside, 0);

    // Looking up a missing index in ends gives 0, so a gesture that was begun but never ended
    // fails here.
    for (auto [index, count] : host.begins)
        EXPECT_EQ (host.ends[index], count) << index;

    // Two left clicks and one right click on the third cell, each with a gesture of its own.
    EXPECT_GE (host.begins[parameterIndex (processor, Slot::step1 + 2)], 3);
}

TEST_F (EditorFixture, StripShowsThePatternInTheModesColoursAndDimsStepsPastTheCount)
{
    const std::map<int, juce::Colour> pattern { { 0, juce::Colour (0xFFFF44AA) }, { 1, juce::Colour (0xFFFFAA33) }, { 2, juce::Colour (0xFF22DDCC) }, { 3, juce::Colour (0xFF22AAFF) }, { 6, juce::Colour (0xFF22FF88) }, { 9, juce::Colour (0xFFBB44FF) } };
    // Indexed by cell, with -1 for cells left untouched. Cell 9 holds mode 6 beyond the count of 8
    // set below, which makes it the one coloured cell that must come out dimmed.
    const int modes[] { 1, 2, 3, 4, -1, -1, 5, -1, -1, 6 };

    for (int cell = 0; cell < 10; ++cell)
        if (modes[cell] > 0)
            processor.setSlotValue (Slot::step1 + cell, (float) modes[cell]);

    processor.setSlotValue (Slot::stepCount, 8.0f);
    access->tick();

    const auto image = editortest::snapshot (*editor);
    editortest::savePng (image, "editor-pattern");

    auto& strip = access->patternStrip();
    // Sampled just left of the first cell, this is the background that the translucent cell
    // colours are blended over to get the expected values.
    const auto panelBody = image.getPixelAt (layout::patternCells.x - 3, layout::patternCells.y + 5);

    for (const auto& [cell, colour] : pattern)
    {
        // Inside the cell, clear of its edge and its label.
        const auto spot = strip.getCellBounds (cell).getTopLeft().toInt() + strip.getPosition() + juce::Point<int> (5, 6);
        // Cells 0 to 7 are within the count and drawn at 0.45. Cell 9 is past it, so its colour is
        // weakened to 0.45 * 0.35, about 0.16.
        const auto alpha = cell < 8 ? 0.45f : 0.45f * 0.35f;
        EXPECT_LE (colourDistance (image.getPixelAt (spot.x, spot.y), over (panelBody, colour.withAlpha (alpha))), 4) << cell;
    }

    // A rest is the empty cell colour; past the count, dimmed.
    const auto restSpot = strip.getCellBounds (4).getTopLeft().toInt() + strip.getPosition() + juce::Point<int> (5, 6);
    EXPECT_LE (colourDistance (image.getPixelAt (restSpot.x, restSpot.y), juce::Colour (0xFF1A1230)), 2);
    const auto dimRest = strip.getCellBounds (12).getTopLeft().toInt() + strip.getPosition() + juce::Point<int> (5, 6);
    EXPECT_LE (colourDistance (image.getPixelAt (dimRest.x, dimRest.y), over (panelBody, juce::Colour (0xFF1A1230).withAlpha (0.35f))), 3);

    // Nothing is lit while no step plays.
    EXPECT_EQ (strip.getPlayingCell(), processor.getPlayingStep());
}

TEST_F (EditorFixture, TheStripLeavesThePictureAboveItAsItWas)
{
    // Brings the controls up to date first, so that differences from the later picture come from
    // the values set below.
    access->tick();
    const auto quiet = editortest::snapshot (*editor);

    // The remainder runs through 0 to 6, so the strip shows rests and all six modes at once.
    for (int cell = 0; cell < PatternStrip::numCells; ++cell)
        processor.setSlotValue (Slot::step1 + cell, (float) (cell % 7));

    processor.setSlotValue (Slot::sequencerOn, 1.0f);
    processor.setSlotValue (Slot::stepCount, 5.0f);
    processor.setSlotValue (Slot::quantise, 2.0f);
    processor.setSlotValue (Slot::ownTempo, 97.0f);
    access->tick();

    // The preset bar gains its star; above the strip nothing else changes.
    const auto busy = editortest::snapshot (*editor);
    const auto presetBar = layout::presetBar.toRect();

    for (int y = 0; y < KorvaxEditor::topDesignHeight; ++y)
        for (int x = 0; x < KorvaxEditor::designWidth; ++x)
            if (! presetBar.contains (x, y) && quiet.getPixelAt (x, y) != busy.getPixelAt (x, y))
            {
                // Stops at the first differing pixel, since a real change would otherwise report
                // thousands of failures.
                ADD_FAILURE() << "pixel " << x << ", " << y << " changed";
                return;
            }

    // Guards the loop above: if the edits had not been drawn at all, the two pictures would match
    // everywhere and the test would prove nothing.
    EXPECT_FALSE (editortest::sameArea (quiet, busy, layout::patternCells.toRect()));
}

TEST_F (EditorFixture, StripControlsWriteTheirParametersInsideGesturesAndFollowTheHost)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        int slot;
        float expected;
    };

    auto& steps = access->stepsBox();
    auto& stepLength = access->stepLengthBox();
    auto& quantise = access->quantiseBox();

    // The cases share one processor and run in order, each starting from what the last one left.
    // STEPS goes to 12 by the drag, 13 by the wheel and back to 12 by the key; STEP LENGTH goes to
    // 2 and then wraps to 0. Moving or removing a case changes the values expected after it.
    const Case cases[] {
        { "SEQ click", [this]
          { click (access->seqButton()); },
          Slot::sequencerOn, 1.0f },
        { "HOLD click", [this]
          { click (access->holdButton()); },
          Slot::noteHold, 0.0f },
        { "AUTO click", [this]
          { click (access->autoButton()); },
          Slot::autoTriggerEnable, 1.0f },
        { "STEPS drag down", [&steps]
          {
              steps.mouseDown (mouseAt (steps, 40, 10));
              steps.mouseDrag (mouseAt (steps, 40, 10 + 4 * StripValueBox::dragStepPixels));
              steps.mouseUp (mouseAt (steps, 40, 10 + 4 * StripValueBox::dragStepPixels));
          },
          Slot::stepCount, 12.0f },
        { "STEPS wheel", [&steps]
          { steps.mouseWheelMove (mouseAt (steps, 40, 10), widgetWheel (1.0f)); },
          Slot::stepCount, 13.0f },
        { "STEPS key", [&steps]
          { steps.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); },
          Slot::stepCount, 12.0f },
        { "STEP LENGTH click", [&stepLength]
          {
              stepLength.mouseDown (mouseAt (stepLength, 40, 10));
              stepLength.mouseUp (mouseAt (stepLength, 40, 10));
          },
          Slot::stepLength, 2.0f },
        { "STEP LENGTH click wraps", [&stepLength]
          {
              stepLength.mouseDown (mouseAt (stepLength, 40, 10));
              stepLength.mouseUp (mouseAt (stepLength, 40, 10));
          },
          Slot::stepLength, 0.0f },
        { "QUANTISE key", [&quantise]
          { quantise.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          Slot::quantise, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder for each case, so the counts below belong to one action.
        HostRecorder host;
        processor.addListener (&host);
        c.act();
        processor.removeListener (&host);

        EXPECT_EQ (processor.getSlotValue (c.slot), c.expected) << c.name;
        const auto index = parameterIndex (processor, c.slot);
        EXPECT_GT (host.changes[index], 0) << c.name;
        // The four-step drag must also be a single gesture, however many changes it sends, which
        // is why changes are only required to be above 0.
        EXPECT_EQ (host.begins[index], 1) << c.name;
        EXPECT_EQ (host.ends[index], 1) << c.name;
        // Counts over every parameter, so a control that also moved some other one without a
        // gesture would fail here.
        EXPECT_EQ (host.outside, 0) << c.name;
    }

    // The own tempo has no host parameter: the keys write its slot.
    access->tempoBox().keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (processor.getSlotValue (Slot::ownTempo), 121.0f);

    // Automation and state loads reach the controls at the next tick.
    processor.setSlotValue (Slot::sequencerOn, 0.0f);
    processor.setSlotValue (Slot::stepCount, 3.0f);
    processor.setSlotValue (Slot::quantise, 4.0f);
    processor.setSlotValue (Slot::step1 + 9, 6.0f);
    access->tick();
    EXPECT_FALSE (access->seqButton().getToggleState());
    EXPECT_EQ (steps.getValueText(), "3");
    EXPECT_EQ (quantise.getValueText(), "1/32");
    EXPECT_EQ (access->patternStrip().getCell (9), 6);
    EXPECT_EQ (access->patternStrip().getActiveCount(), 3);
}

TEST_F (EditorFixture, OwnTempoIsDimmedWhileTheHostGivesATempo)
{
    EXPECT_FALSE (access->tempoBox().isDimmed());
    EXPECT_EQ (access->tempoBox().getValueText(), "120 BPM");

    // Set by hand, as no audio is processed in this test; the box takes it up at the tick.
    processor.tempoFromHost.store (true);
    access->tick();
    EXPECT_TRUE (access->tempoBox().isDimmed());
}

TEST_F (EditorFixture, FilterButtonShowsAndWritesTheFilterParameter)
{
    auto* filter = processor.getParameterForSlot (Slot::filterOn);
    // An assertion rather than an expectation, because the lines below go through the pointer.
    ASSERT_NE (filter, nullptr);
    EXPECT_STREQ (filter->paramID.toRawUTF8(), "filter");

    HostRecorder host;
    processor.addListener (&host);
    click (access->filterButton());
    processor.removeListener (&host);

    // getValue() is normalised to 0 to 1, so above 0.5 means on.
    EXPECT_GT (filter->getValue(), 0.5f);
    EXPECT_EQ (host.begins[filter->getParameterIndex()], 1);
    EXPECT_EQ (host.outside, 0);

    // Automation the other way: the button follows at the next tick.
    processor.setSlotValue (Slot::filterOn, 0.0f);
    access->tick();
    EXPECT_FALSE (access->filterButton().getToggleState());
    EXPECT_EQ (access->filterButton().getButtonText(), "FILTER OFF");
}

TEST (PatternStripTransport, TheLitStepFollowsTheSequencer)
{
    // The Standalone's case: no host position, so the own tempo's clock runs the pattern.
    testing_support::ProcessorRig rig (48000.0, 512);
    auto& processor = *rig.processor;
    std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<KorvaxEditor*> (opened.get());
    ASSERT_NE (editor, nullptr);
    KorvaxEditorTestAccess access (*editor);

    for (int step = 0; step < 4; ++step)
        processor.setSlotValue (Slot::step1 + step, 1.0f);

    processor.setSlotValue (Slot::stepCount, 4.0f);
    processor.setSlotValue (Slot::sequencerOn, 1.0f);

    // 375 blocks of 512 samples are 192000 samples, or 4 seconds at 48 kHz, which is eight beats
    // at 120 BPM. The MIDI buffer starts empty, so no note is needed to run the pattern.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::set<int> litCells;

    // Two bars at 120 BPM, a tick every 1536 samples (about the editor's 33 ms).
    for (int block = 0; block < 375; ++block)
    {
        // processBlock works in place, so without this each block's output would be the next one's
        // input.
        buffer.clear();
        processor.processBlock (buffer, midi);

        if (block % 3 == 0)
        {
            access.tick();
            // Audio and tick run on the same thread here, so the playing step cannot move between
            // the tick and this comparison.
            EXPECT_EQ (access.patternStrip().getPlayingCell(), processor.getPlayingStep()) << block;
            litCells.insert (access.patternStrip().getPlayingCell());
        }
    }

    // Every one of the four steps was lit in turn, and none past them.
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ (litCells.count (step), 1u) << step;

    // The set is sorted, so its last element is the highest cell lit. A value below 0 would sort
    // first and not fail this check.
    EXPECT_EQ (*litCells.rbegin(), 3);

    // The processor has to hear of this while the editor still exists. The editor is then deleted
    // by its owning pointer, which was declared after the rig and so goes before it.
    processor.editorBeingDeleted (editor);
}
