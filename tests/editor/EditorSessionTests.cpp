/*
 * Plays user moves, host changes and audio blocks against one processor and checks that the editor
 * and the host parameters agree afterwards. A move in the editor writes to the processor at once,
 * while a change made in the processor reaches the controls on the next tick(). Tests that depend
 * on the order of these steps stop the editor's timer and call runBlocks and tick() by hand.
 * GestureRecorder listens as a host would, FixedTempo supplies a tempo, and focusName gives each
 * control the name that the tab order and screen reader tables use.
 */
#include "tests/editor/EditorTestSupport.h"

#include "common/ProcessorRig.h"
#include "editor/HeaderButton.h"
#include "editor/RateMapping.h"

#include <map>
#include <string>
#include <vector>

// A session as a user lives it: states loaded and editors reopened while the processor runs on,
// blocks processed between the user's moves, and a host listening for gestures.

namespace
{
using editortest::click;
using editortest::EditorFixture;
using editortest::mouseAt;
namespace Slot = vexatone::Slot;
namespace rateMapping = vexatone::rateMapping;

// Runs silent stereo blocks of 256 samples, the size the callers pass to prepareToPlay, which has
// to come first.
void runBlocks (KorvaxProcessor& processor, int count = 1)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
    {
        // processBlock works in place, so without clearing, one block's output would be the next
        // block's input.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

/** What a host sees: gestures and value changes per parameter, and every change that arrived
    while no gesture of its parameter was open. */
class GestureRecorder final : public juce::AudioProcessorListener
{
public:
    // A change counts as outside when its parameter has no gesture open at that moment. The
    // sequence begin, change, end, change gives changes 2 and outside 1.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];

        if (open[index] <= 0)
            ++outside[index];
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // open is a depth and not a flag, so nested gestures on one parameter still balance.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        ++open[index];
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        --open[index];
    }

    // All are keyed by the host's parameter index, not by slot. Reading a missing key with []
    // gives 0, so a parameter that was never touched counts as zero.
    std::map<int, int> changes, begins, ends, open, outside;
};

/** A host transport at a fixed tempo. */
struct FixedTempo final : public juce::AudioPlayHead
{
    // Only the tempo is filled in; the other optional fields of the position stay empty. bpm is
    // read afresh on each call, so a test can change the tempo between two blocks.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    double bpm = 120.0;
};

juce::MouseWheelDetails wheel (float deltaY)
{
    // The braces zero the remaining fields, so the event has no sideways movement and is neither
    // reversed nor inertial.
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    return details;
}

// Reads the host parameter itself, in its own units rather than 0 to 1. This can differ from
// getSlotValue, which for the rate slot gives the synced rate while a division is on.
float parameterValue (KorvaxProcessor& processor, int slot)
{
    auto* parameter = processor.getParameterForSlot (slot);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Where a click lands in a tempo bar cell (cells 18.8 wide, one-pixel gaps). */
int cellX (int cell)
{
    // The cell's left edge is cut to a whole pixel before 3 is added: cell 2 starts at 39.6,
    // giving 39 + 3 = 42, well inside its end at 58.4.
    return (int) ((float) cell * 19.8f) + 3;
}

// Names a control by its knob caption, else its button text, else its title. Button text can
// follow the state, so the filter switch is found as "FILTER OFF" only while it is off.
juce::String focusName (juce::Component& c)
{
    if (auto* knob = dynamic_cast<RotaryKnob*> (&c))
        return knob->label;

    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();

    return c.getTitle();
}
} // namespace

TEST_F (EditorFixture, FilterButtonFollowsAStateLoadedWhileTheEditorIsOpen)
{
    juce::MemoryBlock filterOn, filterOff;
    // Taken before anything is changed, so this is the state with the filter still off.
    processor.getStateInformation (filterOff);

    {
        // The state with the filter on comes from a second processor, so the one under test can
        // only learn of it through setStateInformation. The rig is gone at the end of the scope;
        // the memory block keeps the state.
        testing_support::ProcessorRig otherRig;
        auto& other = *otherRig.processor;
        other.setSlotValue (Slot::filterOn, 1.0f);
        other.getStateInformation (filterOn);
    }

    auto& button = access->filterButton();
    ASSERT_EQ (button.getButtonText(), "FILTER OFF");

    processor.setStateInformation (filterOn.getData(), (int) filterOn.getSize());
    // Loading a state changes only the processor; the tick carries the new value to the button.
    access->tick();
    ASSERT_EQ (processor.getSlotValue (Slot::filterOn), 1.0f);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FILTER ON");

    // The button now says what a click does: it turns the filter off.
    click (button);
    // There is no tick between the click and these checks, so the click itself has to update the
    // slot, the toggle state and the text.
    EXPECT_EQ (processor.getSlotValue (Slot::filterOn), 0.0f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FILTER OFF");

    // A host undo goes back and forth between the two states.
    processor.setStateInformation (filterOn.getData(), (int) filterOn.getSize());
    access->tick();
    EXPECT_EQ (button.getButtonText(), "FILTER ON");
    // Going back has to work as well: a button that only ever picked up "on" would pass the first
    // half of the test and fail here.
    processor.setStateInformation (filterOff.getData(), (int) filterOff.getSize());
    access->tick();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FILTER OFF");
}

TEST_F (EditorFixture, ReopenedEditorShowsTheDivisionStillInForce)
{
    access->syncBar().mouseDown (mouseAt (access->syncBar(), cellX (2), 7));
    // The slot counts from one and keeps 0 for no division, so cell 2 is stored as 3. Taking 1
    // away gives the bar's own numbering, where -1 means none.
    ASSERT_EQ (((int) processor.getSlotValue (vexatone::Slot::division) - 1), 2);

    // Closing destroys the controls, so the references to the bar and the knob are fetched only
    // after the new editor is open.
    closeEditor();
    openEditor();

    auto& bar = access->syncBar();
    auto& rate = access->knob ("RATE");
    EXPECT_EQ (bar.selectedDivision, 2);
    // JUCE keeps a component's alpha in eight bits, so the value read back can be off by up to one
    // step of 1/255.
    EXPECT_NEAR (rate.getAlpha(), KorvaxEditor::dimmedRateAlpha, 1.0f / 255.0f);

    // The lit 1/8 cell clears the division, as a lit cell does.
    bar.mouseDown (mouseAt (bar, cellX (2), 7));
    EXPECT_EQ (((int) processor.getSlotValue (vexatone::Slot::division) - 1), -1);
    EXPECT_EQ (bar.selectedDivision, -1);
    EXPECT_NEAR (rate.getAlpha(), 1.0f, 1.0f / 255.0f);

    // A division chosen in another window of the same processor shows within a tick.
    processor.setSlotValue (vexatone::Slot::division, 5.0f);
    // The slot was written past this editor, so the bar learns of it from the tick. Slot value 5
    // is cell 4.
    access->tick();
    EXPECT_EQ (bar.selectedDivision, 4);
    EXPECT_NEAR (rate.getAlpha(), KorvaxEditor::dimmedRateAlpha, 1.0f / 255.0f);
}

TEST_F (EditorFixture, SmallRateMovesStickWithBlocksProcessedBetween)
{
    processor.prepareToPlay (44100.0, 256);
    // With the timer stopped, the only ticks are the ones made below, each after a block that has
    // already run.
    access->stopTimer();

    auto& rate = access->knob ("RATE");
    auto& pad = access->pad();
    // Normalised 0 is the bottom of the range, 0.1 Hz, which the knob shows as position 0. The
    // steps below count from there.
    processor.getParameterForSlot (Slot::rate)->setValueNotifyingHost (0.0f);
    runBlocks (processor);
    access->tick();
    ASSERT_EQ (rate.getValue(), 0.0f);

    // Each wheel event turns 2.5 of 270 degrees; the first few stay on the 0.10 Hz grid point.
    auto lastHz = 0.1f;

    // Each event moves the knob by 2.5 / 270 = 1/108 of its travel, which can be less than one
    // step of the parameter's grid. If a tick copied the rounded parameter back into the knob,
    // such moves would be lost and the knob would never get away from the bottom.
    for (int step = 1; step <= 12; ++step)
    {
        rate.mouseWheelMove (mouseAt (rate, 40, 50), wheel (1.0f));
        runBlocks (processor);
        access->tick();
        // The second round shows that the knob also stays put once the processor has taken the
        // change and nothing new has happened.
        runBlocks (processor);
        access->tick();

        const auto position = rate.getValue();
        const auto hz = parameterValue (processor, Slot::rate);
        EXPECT_NEAR (position, (float) step / 108.0f, 1.0e-5f) << "step " << step;
        // The parameter may be off by half a grid step of 0.01 Hz, as well as float error, while
        // the knob position above must be nearly exact.
        EXPECT_NEAR (hz, rateMapping::positionToRateHz (position), 0.005f + 1.0e-5f) << "step " << step;
        // Neighbouring positions can round to the same grid value, so the rate may stand still but
        // must not fall.
        EXPECT_GE (hz, lastHz) << "step " << step;
        EXPECT_EQ (pad.padX, position) << "step " << step;
        lastHz = hz;
    }

    // Twelve steps put the knob at 12/108, about 0.111, and the parameter on 0.17 Hz.
    EXPECT_NEAR (lastHz, 0.17f, 1.0e-5f);

    // The pad's x axis: a touch three pixels from the left edge stays where it was put.
    pad.mouseDown (mouseAt (pad, 3, 0));
    pad.mouseUp (mouseAt (pad, 3, 0));
    runBlocks (processor);
    access->tick();
    runBlocks (processor);
    access->tick();
    EXPECT_FLOAT_EQ (pad.padX, 3.0f / (float) pad.getWidth());
    EXPECT_FLOAT_EQ (rate.getValue(), 3.0f / (float) pad.getWidth());
    // Three pixels are too little to leave the lowest grid point, so the parameter still reads 0.1
    // while the pad and the knob keep the exact fraction.
    EXPECT_FLOAT_EQ (parameterValue (processor, Slot::rate), 0.1f);

    // A real change of the slot still moves both.
    auto* rateParameter = processor.getParameterForSlot (Slot::rate);
    // setValueNotifyingHost takes a normalised value, so 0.5 Hz is converted first. This change
    // comes from outside the editor, and here the knob and the pad do have to follow.
    rateParameter->setValueNotifyingHost (rateParameter->convertTo0to1 (0.5f));
    runBlocks (processor);
    access->tick();
    EXPECT_NEAR (rate.getValue(), rateMapping::rateHzToPosition (0.5f), 1.0e-6f);
    EXPECT_NEAR (pad.padX, rateMapping::rateHzToPosition (0.5f), 1.0e-6f);

    processor.releaseResources();
}

TEST_F (EditorFixture, RateReadoutShowsTheSyncedRateThatPlays)
{
    FixedTempo tempo;
    // The processor keeps only a pointer to this local object, so it has to be taken away again
    // before the test returns.
    processor.setPlayHead (&tempo);
    processor.prepareToPlay (44100.0, 256);
    access->stopTimer();

    auto& bar = access->syncBar();
    auto& rate = access->knob ("RATE");
    auto* rateParameter = processor.getParameterForSlot (Slot::rate);
    // The knob's own rate is 2 Hz. It should play while no division is chosen and come back when
    // the division is cleared.
    rateParameter->setValueNotifyingHost (rateParameter->convertTo0to1 (2.0f));

    struct Step
    {
        int clickX; // -1: no click
        double bpm;
        float playsHz;
        const char* text;
    };

    // The rows build on one another, as the chosen division stays until the next click. The rate
    // is beats per second times events per beat: /32 at 150 BPM is 2.5 x 8 = 20 Hz, 1/8 at 120 is
    // 2 x 2 = 4 Hz, and 1/2 at 90 is 1.5 x 0.5 = 0.75 Hz. The last row clicks the lit cell again
    // and so clears it.
    const Step steps[] {
        { -1, 120.0, 2.0f, "2.0 Hz" },         // free rate
        { cellX (4), 120.0, 16.0f, "16 Hz" },  // /32: eight events a beat, two beats a second
        { -1, 150.0, 20.0f, "20 Hz" },         // the host speeds up; the knob stands still
        { cellX (2), 120.0, 4.0f, "4.0 Hz" },  // 1/8
        { cellX (0), 90.0, 0.75f, "0.75 Hz" }, // 1/2 at 90 BPM
        { cellX (0), 90.0, 2.0f, "2.0 Hz" },   // cleared: the knob's rate plays again
    };

    for (const auto& step : steps)
    {
        tempo.bpm = step.bpm;

        if (step.clickX >= 0)
            bar.mouseDown (mouseAt (bar, step.clickX, 7));

        // The block comes first because the processor asks for the tempo while processing; the
        // tick then takes the resulting rate to the readouts.
        runBlocks (processor);
        access->tick();

        EXPECT_FLOAT_EQ (processor.getSlotValue (Slot::rate), step.playsHz) << step.text;
        // The rate is shown in two places, the knob's own readout and the value label, and both
        // must give the rate that plays, not the knob's position.
        EXPECT_EQ (rate.getReadoutText(), juce::String (step.text));
        EXPECT_EQ (access->label (1).getText(), "Speed: " + juce::String (step.text));
    }

    processor.releaseResources();
    // tempo is about to go out of scope while the fixture's processor lives on.
    processor.setPlayHead (nullptr);
}

TEST_F (EditorFixture, EveryControlBracketsItsChangesWithHostGestures)
{
    access->stopTimer();

    struct Case
    {
        juce::String name;
        std::function<void()> act;
        // The listed slots must change. Parameters that are not listed may change too, but their
        // gestures are checked all the same.
        std::vector<int> slots; // the parameters the action changes, each inside a gesture
    };

    std::vector<Case> cases;

    // Each knob gets four cases, one per way of moving it, so a way that skips the gesture is
    // reported by name.
    for (auto [knobPointer, slot] : access->knobSlots())
    {
        // Before C++20 a lambda cannot capture a structured binding, so the pointer is copied into
        // an ordinary variable.
        auto* knob = knobPointer;
        // Starting in the middle leaves room both for the upward drag and for the downward wheel
        // turn; at the end of the range a move could be clamped and change nothing.
        const auto mid = 0.5f * (knob->minValue + knob->maxValue);

        cases.push_back ({ knob->label + " drag", [knob, mid]
                           {
                               knob->setValueSilently (mid);
                               knob->mouseDown (mouseAt (*knob, 40, 50));
                               knob->mouseDrag (mouseAt (*knob, 40, 40));
                               knob->mouseDrag (mouseAt (*knob, 40, 30));
                               knob->mouseUp (mouseAt (*knob, 40, 30));
                           },
                           { slot } });
        cases.push_back ({ knob->label + " wheel", [knob, mid]
                           {
                               knob->setValueSilently (mid);
                               knob->mouseWheelMove (mouseAt (*knob, 40, 50), wheel (-1.0f));
                           },
                           { slot } });
        cases.push_back ({ knob->label + " key", [knob, mid]
                           {
                               knob->setValueSilently (mid);
                               knob->keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey));
                           },
                           { slot } });
        cases.push_back ({ knob->label + " double-click", [knob]
                           {
                               // The reset must have something to change, so the knob starts at an
                               // end of its range that is not its default: the maximum, or the
                               // minimum where the maximum is the default.
                               knob->setValueSilently (knob->defaultValue == knob->maxValue ? knob->minValue : knob->maxValue);
                               // The two clicks come first, as they would from a real mouse, so
                               // any gesture they open has to be closed as well.
                               knob->mouseDown (mouseAt (*knob, 40, 50));
                               knob->mouseUp (mouseAt (*knob, 40, 50));
                               knob->mouseDown (mouseAt (*knob, 40, 50));
                               knob->mouseUp (mouseAt (*knob, 40, 50));
                               knob->mouseDoubleClick (mouseAt (*knob, 40, 50)); // as JUCE sends it
                           },
                           { slot } });
    }

    auto& pad = access->pad();
    // A diagonal drag moves both axes, so rate and amount each need a gesture of their own.
    cases.push_back ({ "pad drag", [&pad]
                       {
                           pad.mouseDown (mouseAt (pad, 100, 100));
                           pad.mouseDrag (mouseAt (pad, 200, 50));
                           pad.mouseUp (mouseAt (pad, 200, 50));
                       },
                       { Slot::rate, Slot::amount } });
    // The right arrow moves only the x axis, so only the rate is expected to change.
    cases.push_back ({ "pad key", [&pad]
                       { pad.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); },
                       { Slot::rate } });

    // Another mode is clicked first, because clicking the mode already in force might change
    // nothing. The remainder makes the last button use the first one as its neighbour.
    for (int i = 0; i < KorvaxEditor::numModes; ++i)
        cases.push_back ({ access->modeButton (i).getButtonText(), [this, i]
                           { click (access->modeButton ((i + 1) % KorvaxEditor::numModes)); click (access->modeButton (i)); },
                           { Slot::mode } });

    cases.push_back ({ "FREEZE", [this]
                       { click (access->freezeButton()); },
                       { Slot::freeze } });
    cases.push_back ({ "REVERSE", [this]
                       { click (access->reverseButton()); },
                       { Slot::reverse } });
    cases.push_back ({ "RANDOMIZE", [this]
                       { click (access->randomizeButton()); },
                       { Slot::amount, Slot::rate, Slot::crush, Slot::pitch } });

    for (const auto& c : cases)
    {
        // A new recorder for each case keeps the counts apart. It is removed from the processor
        // before it goes out of scope, since the processor holds only a pointer to it.
        GestureRecorder host;
        processor.addListener (&host);
        c.act();
        processor.removeListener (&host);

        for (auto slot : c.slots)
        {
            // The recorder counts by host index, so the slot has to be translated first.
            const auto index = processor.getParameterForSlot (slot)->getParameterIndex();
            EXPECT_GT (host.changes[index], 0) << c.name << ", slot " << slot;
            EXPECT_GT (host.begins[index], 0) << c.name << ", slot " << slot;
        }

        // This covers every parameter that had a gesture, listed or not: one left open would leave
        // the host thinking that the control is still held.
        for (auto [index, count] : host.begins)
            EXPECT_EQ (host.ends[index], count) << c.name << ", parameter " << index;

        // An entry appears here only when a change arrives with no gesture open, so for a control
        // that behaves the loop has nothing to visit.
        for (auto [index, count] : host.outside)
            EXPECT_EQ (count, 0) << c.name << ": changes of parameter " << index << " outside a gesture";
    }

    // The filter switch writes its host parameter inside a gesture.
    GestureRecorder host;
    processor.addListener (&host);
    click (access->filterButton());
    processor.removeListener (&host);
    EXPECT_EQ (processor.getSlotValue (Slot::filterOn), 1.0f);
    const auto filterIndex = processor.getParameterForSlot (Slot::filterOn)->getParameterIndex();
    // One click is exactly one gesture, a stricter demand than the balance checked for the cases
    // above.
    EXPECT_EQ (host.begins[filterIndex], 1);
    EXPECT_EQ (host.ends[filterIndex], 1);
    EXPECT_GT (host.changes[filterIndex], 0);
}

TEST_F (EditorFixture, TabFollowsTheLayoutAndKeysStepOnTheParameterGrid)
{
    // The editor's own traverser is asked, so this is the order in which the Tab key really moves.
    const auto traverser = editor->createKeyboardFocusTraverser();
    std::vector<juce::String> order;

    for (auto* control : traverser->getAllComponents (editor.get()))
        order.push_back (focusName (*control));

    // The whole list is compared, so a control that is added, removed or moved has to be entered
    // here too. Texts that depend on the state, such as "FILTER OFF" and "Default", hold because
    // the editor is fresh.
    const std::vector<juce::String> expected {
        juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80")),
        "Default",
        juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")),
        "ASK",
        "TEMPO SYNC",
        "AMOUNT",
        "RATE",
        "BIT CRUSH",
        "PITCH",
        "LOW FREQ",
        "MID FREQ",
        "HIGH FREQ",
        "AIR FREQ",
        "LOW WIDTH",
        "MID WIDTH",
        "HIGH WIDTH",
        "AIR WIDTH",
        "CUTOFF",
        "RESONANCE",
        "LFO FREQ",
        "FILTER OFF",
        "DEPTH",
        "MODE",
        "ENV FOLLOW",
        "XY PAD",
        "STUTTER",
        "CRUSH",
        "MODULATOR",
        "GATER",
        "STRETCHER",
        "SCATTER",
        "FREEZE",
        "REVERSE",
        "RANDOMIZE",
        "DRY/WET",
        "MASTER",
        "GRAIN MIX",
        "TIME",
        "FEEDBACK",
        "GR PITCH",
        "SPRAY",
        "PAN",
        "AUTO RATE",
        "AUTO DEPTH",
        "SEQ",
        "STEPS",
        "STEP LENGTH",
        "QUANTISE",
        "HOLD",
        "AUTO",
        "TEMPO",
        "PATTERN",
    };
    EXPECT_EQ (order, expected);

    access->stopTimer();

    // The keys go to the knob, but the result is read from the processor's slot, so each row also
    // covers the way from the one to the other.
    struct Step
    {
        const char* caption;
        int keyCode;
        int slot;
        float expectedSlot;
    };

    // Steps are about a hundredth of the range on the parameter's grid: 0.01 of a 0..1 knob,
    // 200 Hz of a band frequency, 1 dB of gain, 0.2 semitones of pitch.
    const Step steps[] {
        { "AMOUNT", juce::KeyPress::upKey, Slot::amount, 0.01f },
        { "AMOUNT", juce::KeyPress::pageUpKey, Slot::amount, 0.11f },
        { "AMOUNT", juce::KeyPress::endKey, Slot::amount, 1.0f },
        { "AMOUNT", juce::KeyPress::pageDownKey, Slot::amount, 0.9f },
        { "AMOUNT", juce::KeyPress::homeKey, Slot::amount, 0.0f },
        { "LOW FREQ", juce::KeyPress::upKey, Slot::bandFreq1, 400.0f },
        { "LOW FREQ", juce::KeyPress::leftKey, Slot::bandFreq1, 200.0f },
        { "MASTER", juce::KeyPress::downKey, Slot::gain, -1.0f },
        { "PITCH", juce::KeyPress::rightKey, Slot::pitch, 0.2f },
        { "RATE", juce::KeyPress::pageUpKey, Slot::rate, rateMapping::positionToRateHz (0.6f) },
        { "RATE", juce::KeyPress::homeKey, Slot::rate, 0.1f },
    };

    // Each row starts where the last one for that knob ended: AMOUNT goes 0, 0.01, 0.11, 1, 0.9,
    // 0. RATE steps in knob position and not in hertz: a page of 0.1 takes it from 0.5 to 0.6, and
    // the mapping gives the expected rate.
    for (const auto& step : steps)
    {
        // Returning true tells JUCE that the key was used; otherwise it would be offered to the
        // parent component.
        EXPECT_TRUE (access->knob (step.caption).keyPressed (juce::KeyPress (step.keyCode)));
        // The tolerance grows with values above 1: 0.04 for 400 Hz, but a plain 0.0001 for values
        // within 0 to 1.
        EXPECT_NEAR (processor.getSlotValue (step.slot), step.expectedSlot, 1.0e-4f * juce::jmax (1.0f, std::abs (step.expectedSlot)))
            << step.caption << " key " << step.keyCode;
    }

    // Double-click takes a knob back to its default.
    auto& master = access->knob ("MASTER");
    // The key step above left the gain at -1 dB, so a reset that did nothing would show.
    master.mouseDoubleClick (mouseAt (master, 40, 40));
    EXPECT_EQ (processor.getSlotValue (Slot::gain), 0.0f);
}

TEST_F (EditorFixture, EveryControlTellsAScreenReaderItsNameRoleAndValue)
{
    // The settings below give the expected texts: rate position 0 reads 0.10 Hz, pan -0.5 reads
    // L50, and the pad repeats the rate and amount of the two knobs.
    access->stopTimer();
    access->knob ("AMOUNT").setValue (0.25f);
    access->knob ("RATE").setValue (0.0f);
    access->knob ("PAN").setValue (-0.5f);
    click (access->freezeButton());

    using Role = juce::AccessibilityRole;

    struct Expectation
    {
        // The spoken name can differ from the map key, which is what focusName returns: the two
        // preset buttons show a symbol but are announced in words.
        juce::String name;
        Role role;
        juce::String value; // empty: no value
    };

    // Not every control is listed. Those left out still go through the general checks on name and
    // value in the loop.
    const std::map<juce::String, Expectation> expected {
        { "AMOUNT", { "AMOUNT", Role::slider, "0.25" } }, // the knob's own readout
        { "RATE", { "RATE", Role::slider, "0.10 Hz" } },
        { "PAN", { "PAN", Role::slider, "L50" } },
        { "LOW FREQ", { "LOW FREQ", Role::slider, "200" } },
        { "TEMPO SYNC", { "TEMPO SYNC", Role::comboBox, "OFF" } },
        { "XY PAD", { "XY PAD", Role::slider, "RATE 0.10 Hz, AMOUNT 25%" } },
        { "FILTER OFF", { "FILTER OFF", Role::toggleButton, "OFF" } },
        { "FREEZE", { "FREEZE", Role::toggleButton, "ON" } },
        { "STUTTER", { "STUTTER", Role::toggleButton, "OFF" } },
        { "RANDOMIZE", { "RANDOMIZE", Role::button, "" } },
        { "ASK", { "ASK", Role::button, "" } },
        { "SEQ", { "SEQ", Role::toggleButton, "OFF" } },
        { "STEPS", { "STEPS", Role::slider, "16" } },
        { "STEP LENGTH", { "STEP LENGTH", Role::slider, "1/16" } },
        { "QUANTISE", { "QUANTISE", Role::slider, "Off" } },
        { "HOLD", { "HOLD", Role::toggleButton, "ON" } },
        { "TEMPO", { "TEMPO", Role::slider, "120 BPM" } },
        { "PATTERN", { "PATTERN", Role::group, "Step 1: rest" } },
        { "Default", { "Default", Role::button, "" } },
        { juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")), { "NEXT PRESET", Role::button, "" } },
        { juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80")), { "PREVIOUS PRESET", Role::button, "" } },
    };

    const auto traverser = editor->createKeyboardFocusTraverser();
    // Counts the table's entries as they are met, so one whose control has been renamed or removed
    // does not go unnoticed.
    int checked = 0;

    for (auto* control : traverser->getAllComponents (editor.get()))
    {
        // A control type without a branch here leaves the handler null and stops the test at the
        // assertion, so a new kind of focusable control needs its own branch.
        std::unique_ptr<juce::AccessibilityHandler> handler;

        if (auto* knob = dynamic_cast<RotaryKnob*> (control))
            handler = knob->createAccessibilityHandler();
        else if (auto* modeButton = dynamic_cast<GlitchModeButton*> (control))
            handler = modeButton->createAccessibilityHandler();
        else if (auto* actionButton = dynamic_cast<GlitchActionButton*> (control))
            handler = actionButton->createAccessibilityHandler();
        else if (auto* padControl = dynamic_cast<GlitchXYPad*> (control))
            handler = padControl->createAccessibilityHandler();
        else if (auto* bar = dynamic_cast<TempoSyncBar*> (control))
            handler = bar->createAccessibilityHandler();
        else if (auto* headerButton = dynamic_cast<HeaderButton*> (control))
            handler = headerButton->createAccessibilityHandler();
        else if (auto* box = dynamic_cast<StripValueBox*> (control))
            handler = box->createAccessibilityHandler();
        else if (auto* strip = dynamic_cast<PatternStrip*> (control))
            handler = strip->createAccessibilityHandler();

        ASSERT_NE (handler, nullptr) << focusName (*control);

        // Every control has a name and, but for the momentary button, a value.
        EXPECT_TRUE (handler->getTitle().isNotEmpty());
        EXPECT_TRUE (handler->getValueInterface() != nullptr || handler->getRole() == Role::button) << handler->getTitle();

        const auto it = expected.find (focusName (*control));

        if (it == expected.end())
            continue;

        const auto& e = it->second;
        EXPECT_EQ (handler->getTitle(), e.name);
        EXPECT_EQ (handler->getRole(), e.role) << e.name;

        // An empty text stands for having no value interface at all, as with a momentary button,
        // and not for a value that reads as empty.
        if (e.value.isEmpty())
        {
            EXPECT_EQ (handler->getValueInterface(), nullptr) << e.name;
        }
        else
        {
            // An assertion and not an expectation, because the next line dereferences the pointer.
            ASSERT_NE (handler->getValueInterface(), nullptr) << e.name;
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), e.value);
        }

        ++checked;
    }

    EXPECT_EQ (checked, (int) expected.size());

    // A screen reader's value for a knob goes through the same path as the user's hand.
    auto handler = access->knob ("AMOUNT").createAccessibilityHandler();
    // The value set through the handler must reach the slot and be wrapped in exactly one gesture,
    // as a host needs in order to record it.
    GestureRecorder host;
    processor.addListener (&host);
    handler->getValueInterface()->setValue (0.75);
    processor.removeListener (&host);
    EXPECT_EQ (processor.getSlotValue (Slot::amount), 0.75f);
    const auto amountIndex = processor.getParameterForSlot (Slot::amount)->getParameterIndex();
    EXPECT_EQ (host.begins[amountIndex], 1);
    EXPECT_EQ (host.ends[amountIndex], 1);
    // The interval offered to the screen reader is the same 0.01 that an arrow key moves this
    // knob.
    EXPECT_NEAR (handler->getValueInterface()->getRange().getInterval(), 0.01, 1.0e-6);
}
