/*
 * Checks the traffic between the editor and the processor in both directions. Slot values that
 * change elsewhere must show on the controls at the next tick, and clicks, drags and knob moves
 * must reach the slots and host parameters. Tests on the plain fixture call tick() by hand to pull
 * the state in; those on EditorActions stop the timer first, so what they read comes from the
 * gesture until they tick themselves. A listener counting host notifications is attached only
 * around the step under test, because earlier writes would be counted too.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/RateMapping.h"

#include <set>

namespace
{
using editortest::click;
using editortest::EditorFixture;
using editortest::mouseAt;
namespace Slot = vexatone::Slot;

/** Counts what the processor tells a host: value changes and gesture brackets per parameter. */
class HostListener final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    // Sums over the indices of one map, so a total of 1 beside a count of 1 for the wanted index
    // proves that no other parameter was reported. An empty map gives 0.
    static int total (const std::map<int, int>& counts)
    {
        int sum = 0;
        for (auto& [index, count] : counts)
            sum += count;
        return sum;
    }

    int totalChanges() const { return total (changes); }

    std::map<int, int> changes, begins, ends;
};

/** Host automation reaches the slots at the start of the next block. */
void runOneBlock (KorvaxProcessor& processor)
{
    // Two channels of 256 samples, the block size given to prepareToPlay. The buffer's memory
    // starts undefined, so it is cleared before use.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// True only when the lit buttons are exactly the expected ones: a lit button that is not listed
// fails just as a listed one that is dark. An empty list therefore asks for all buttons dark.
bool litModes (KorvaxEditorTestAccess& access, std::initializer_list<int> expected)
{
    for (int i = 0; i < KorvaxEditor::numModes; ++i)
        if (access.modeButton (i).getToggleState() != (std::find (expected.begin(), expected.end(), i) != expected.end()))
            return false;

    return true;
}

/** Action tests work without the timer so each click's own effect shows. */
class EditorActions : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Comes after the base set-up, which has to run before access is used. A tick left running
        // could mirror the slots into the buttons and hide what a click did.
        access->stopTimer();
    }
};
} // namespace

TEST_F (EditorFixture, TimerFollowsHostAutomationWithoutWritingBack)
{
    processor.prepareToPlay (44100.0, 256);
    auto* rate = processor.getParameterForSlot (Slot::rate);
    auto* amount = processor.getParameterForSlot (Slot::amount);
    // setValueNotifyingHost takes a normalised value, so 10 Hz is converted first; the amount
    // already runs from 0 to 1, and 0.25 passes as it is.
    rate->setValueNotifyingHost (rate->convertTo0to1 (10.0f));
    amount->setValueNotifyingHost (0.25f);
    runOneBlock (processor);

    // Attached after the automation above, so it counts only what the tick reports. It is detached
    // before it leaves scope, because the processor keeps a plain pointer to it.
    HostListener host;
    processor.addListener (&host);
    access->tick();
    processor.removeListener (&host);

    EXPECT_EQ (access->knob ("RATE").getValue(), 1.0f);
    EXPECT_EQ (access->knob ("AMOUNT").getValue(), 0.25f);
    EXPECT_EQ (access->pad().padX, 1.0f);
    EXPECT_EQ (access->pad().padY, 0.25f);
    EXPECT_EQ (access->label (1).getText(), "Speed: 10 Hz");
    EXPECT_EQ (access->label (0).getText(), "Intensity: 25%");

    // A knob that reported its mirrored value would answer the host's automation with a change of
    // its own, so even one change fails.
    EXPECT_EQ (host.totalChanges(), 0);
    EXPECT_FLOAT_EQ (processor.getSlotValue (Slot::rate), 10.0f);
    processor.releaseResources();
}

TEST_F (EditorFixture, TimerShowsOutOfRangeSlotsAtTheKnobEndsAndLeavesTheSlots)
{
    struct Case
    {
        int slot;
        float slotValue;
        const char* caption;
        float shown;
    };

    // Grain time 5 lies below the knob's minimum of 10 and shows as 10; a rate of 50 Hz shows as
    // position 1, the top of the knob. The last two rows are in range and must come through
    // unchanged.
    const Case cases[] {
        { Slot::grainTime, 5.0f, "TIME", 10.0f },
        { Slot::pitch, 30.0f, "PITCH", 12.0f },
        { Slot::gain, -100.0f, "MASTER", -40.0f },
        { Slot::rate, 50.0f, "RATE", 1.0f },
        { Slot::rate, 0.0f, "RATE", 0.0f },
        { Slot::filterEnvelope, 0.4f, "ENV FOLLOW", 0.4f },
        { Slot::autoPanDepth, 0.6f, "AUTO DEPTH", 0.6f },
    };

    for (const auto& c : cases)
    {
        processor.setSlotValue (c.slot, c.slotValue);
        access->tick();
        EXPECT_EQ (access->knob (c.caption).getValue(), c.shown) << c.caption;
        EXPECT_EQ (processor.getSlotValue (c.slot), c.slotValue) << c.caption;
    }
}

TEST_F (EditorFixture, TimerLightsTheEngagedModeAndMirrorsFreezeAndReverse)
{
    struct Case
    {
        float modeSlot;
        bool engaged;
        int lit;
    };

    // The fraction is dropped, so 4.9 still lights button 4. A mode that is not engaged lights
    // nothing, and 7 matches no button. As -1 equals no index, the loop below then demands that
    // every button is dark.
    const Case cases[] { { 4.0f, true, 4 }, { 4.9f, true, 4 }, { 4.0f, false, -1 }, { 0.0f, true, 0 }, { 7.0f, true, -1 } };

    for (const auto& c : cases)
    {
        processor.setSlotValue (Slot::mode, c.modeSlot);
        processor.glitchEngaged = c.engaged;
        access->tick();

        for (int i = 0; i < KorvaxEditor::numModes; ++i)
            EXPECT_EQ (access->modeButton (i).getToggleState(), i == c.lit) << c.modeSlot << " button " << i;
    }

    // The two switches are set to opposite states and then swapped, so a button that mirrored the
    // other one's slot would fail.
    processor.setSlotValue (Slot::freeze, 1.0f);
    processor.setSlotValue (Slot::reverse, 0.0f);
    access->tick();
    EXPECT_TRUE (access->freezeButton().getToggleState());
    EXPECT_FALSE (access->reverseButton().getToggleState());

    processor.setSlotValue (Slot::freeze, 0.0f);
    processor.setSlotValue (Slot::reverse, 1.0f);
    access->tick();
    EXPECT_FALSE (access->freezeButton().getToggleState());
    EXPECT_TRUE (access->reverseButton().getToggleState());
}

TEST_F (EditorActions, ModeButtonsEngageAndReleaseGlitchEvents)
{
    auto& stutter = access->modeButton (0);
    auto& crush = access->modeButton (1);

    click (stutter);
    EXPECT_TRUE (litModes (*access, { 0 }));
    EXPECT_EQ (processor.getSlotValue (Slot::mode), 0.0f);
    EXPECT_TRUE (processor.glitchEngaged.load());
    EXPECT_TRUE (processor.triggerPending.load());

    // Another mode takes over and starts a new event.
    processor.triggerPending = false;
    // The pending flag was cleared just before, so finding it set again proves that this click
    // raised it and not the first one.
    click (crush);
    EXPECT_TRUE (litModes (*access, { 1 }));
    EXPECT_EQ (processor.getSlotValue (Slot::mode), 1.0f);
    EXPECT_TRUE (processor.glitchEngaged.load());
    EXPECT_TRUE (processor.triggerPending.load());
    EXPECT_EQ (processor.getParameterForSlot (Slot::mode)->convertFrom0to1 (processor.getParameterForSlot (Slot::mode)->getValue()), 1.0f);

    // Clicking the lit button releases it and still writes its mode.
    processor.triggerPending = false;
    // With no tick running, button 1 stays lit although the slot now says 3. The release must
    // write 1 over the 3, which a slot still holding 1 could not show.
    processor.setSlotValue (Slot::mode, 3.0f);
    click (crush);
    EXPECT_TRUE (litModes (*access, {}));
    EXPECT_EQ (processor.getSlotValue (Slot::mode), 1.0f);
    EXPECT_FALSE (processor.glitchEngaged.load());
    EXPECT_FALSE (processor.triggerPending.load());
}

TEST_F (EditorActions, FreezeAndReverseWriteTheirSwitches)
{
    const std::pair<GlitchModeButton*, int> switches[] { { &access->freezeButton(), Slot::freeze },
                                                         { &access->reverseButton(), Slot::reverse } };

    for (auto [button, slot] : switches)
    {
        click (*button);
        EXPECT_EQ (processor.getSlotValue (slot), 1.0f);
        EXPECT_GT (processor.getParameterForSlot (slot)->getValue(), 0.5f);
        click (*button);
        EXPECT_EQ (processor.getSlotValue (slot), 0.0f);
        EXPECT_LT (processor.getParameterForSlot (slot)->getValue(), 0.5f);
    }
}

TEST_F (EditorActions, RandomizeSetsTheGlitchSectionTogetherAndNothingElse)
{
    std::set<float> amounts;

    for (int run = 0; run < 20; ++run)
    {
        // Cleared before each click, so a flag found set afterwards could only come from
        // randomizing, which must not start an event.
        processor.glitchEngaged = false;
        processor.triggerPending = false;

        std::array<float, vexatone::numSlots> before {};
        for (int slot = 0; slot < vexatone::numSlots; ++slot)
            before[(size_t) slot] = processor.getSlotValue (slot);

        click (access->randomizeButton());

        const auto amount = processor.getSlotValue (Slot::amount);
        // The slot holds hertz and the knob a position, so the check below converts the position
        // first instead of comparing the two directly.
        const auto position = access->knob ("RATE").getValue();
        const auto mode = processor.getSlotValue (Slot::mode);
        amounts.insert (amount);

        EXPECT_GE (amount, 0.0f);
        EXPECT_LT (amount, 1.0f);
        EXPECT_EQ (access->knob ("AMOUNT").getValue(), amount);
        EXPECT_NEAR (processor.getSlotValue (Slot::rate), vexatone::rateMapping::positionToRateHz (position), 1.0e-5f);
        EXPECT_GE (processor.getSlotValue (Slot::crush), 0.0f);
        EXPECT_LT (processor.getSlotValue (Slot::crush), 0.7f);
        EXPECT_EQ (access->knob ("BIT CRUSH").getValue(), processor.getSlotValue (Slot::crush));
        EXPECT_GE (processor.getSlotValue (Slot::pitch), -12.0f);
        EXPECT_LT (processor.getSlotValue (Slot::pitch), 12.0f);
        EXPECT_EQ (access->knob ("PITCH").getValue(), processor.getSlotValue (Slot::pitch));
        EXPECT_EQ (mode, std::floor (mode));
        ASSERT_TRUE (juce::isPositiveAndBelow ((int) mode, 6));
        EXPECT_TRUE (litModes (*access, { (int) mode }));
        EXPECT_EQ (access->pad().padX, position);
        EXPECT_EQ (access->pad().padY, amount);
        EXPECT_EQ (access->label (0).getText(), "Intensity: " + juce::String ((double) amount * 100.0, 0) + "%");

        for (int slot = 0; slot < vexatone::numSlots; ++slot)
        {
            // These five slots may change; the others must equal the snapshot taken before the
            // click exactly.
            if (slot != Slot::amount && slot != Slot::rate && slot != Slot::crush && slot != Slot::pitch && slot != Slot::mode)
            {
                EXPECT_EQ (processor.getSlotValue (slot), before[(size_t) slot]) << "slot " << slot;
            }
        }

        EXPECT_FALSE (processor.glitchEngaged.load());
        EXPECT_FALSE (processor.triggerPending.load());

        // With no mode engaged, the lit button goes dark at the next tick; the mode stays.
        access->tick();
        EXPECT_TRUE (litModes (*access, {}));
        EXPECT_EQ (processor.getSlotValue (Slot::mode), mode);
    }

    EXPECT_GT (amounts.size(), 1u);
}

TEST_F (EditorActions, PadAndKnobsMoveRateAndAmountTogether)
{
    auto& pad = access->pad();

    // Top right of the pad: fastest rate, full amount.
    pad.mouseDown (mouseAt (pad, pad.getWidth(), 0));
    // The pad's x is the rate position and its y grows upwards, so pixel row 0 means an amount of
    // 1.
    EXPECT_FLOAT_EQ (processor.getSlotValue (Slot::rate), 10.0f);
    EXPECT_EQ (processor.getSlotValue (Slot::amount), 1.0f);
    EXPECT_EQ (access->knob ("RATE").getValue(), 1.0f);
    EXPECT_EQ (access->knob ("AMOUNT").getValue(), 1.0f);
    EXPECT_EQ (access->label (1).getText(), "Speed: 10 Hz");

    // Bottom left: slowest rate, no amount.
    pad.mouseDrag (mouseAt (pad, -20, pad.getHeight() + 20));
    // The drag ends 20 pixels outside the pad on both axes, so these values also show that the
    // position is held to the pad's edges.
    EXPECT_FLOAT_EQ (processor.getSlotValue (Slot::rate), 0.1f);
    EXPECT_EQ (processor.getSlotValue (Slot::amount), 0.0f);
    EXPECT_EQ (access->label (0).getText(), "Intensity: 0%");

    access->knob ("AMOUNT").setValue (0.6f);
    EXPECT_EQ (pad.padY, 0.6f);
    EXPECT_EQ (pad.padX, 0.0f);

    access->knob ("RATE").setValue (0.5f);
    EXPECT_EQ (pad.padX, 0.5f);
    EXPECT_EQ (pad.padY, 0.6f);
    // Position 0.5 is the middle of the logarithmic scale from 0.1 to 10 Hz: 0.1 x 100^0.5 = 1.
    EXPECT_FLOAT_EQ (processor.getSlotValue (Slot::rate), 1.0f);
}

TEST_F (EditorActions, TempoDivisionDimsTheRateKnob)
{
    auto& bar = access->syncBar();
    auto& rate = access->knob ("RATE");

    struct Step
    {
        int x, expectedDivision;
        float expectedAlpha;
    };

    // Cells are 18.8 wide with one-pixel gaps; a second click on the lit cell clears it.
    const Step steps[] { { 40, 2, 0.45f }, { 40, -1, 1.0f }, { 97, 4, 0.45f }, { 2, 0, 0.45f }, { 2, -1, 1.0f } };

    // The steps build on one another. x 97 falls in cell 4 (97 / 19.8 = 4.9), and x 2 then moves
    // the light straight from cell 4 to cell 0 without clearing it first.
    for (const auto& step : steps)
    {
        bar.mouseDown (mouseAt (bar, step.x, 7));
        // The slot stores the cell plus one and keeps 0 for no division: cell 2 is stored as 3,
        // and a cleared bar reads -1 here.
        EXPECT_EQ (((int) processor.getSlotValue (vexatone::Slot::division) - 1), step.expectedDivision) << step.x;
        // Components keep their alpha as a byte.
        EXPECT_NEAR (rate.getAlpha(), step.expectedAlpha, 1.0f / 255.0f) << step.x;
    }
}

TEST_F (EditorActions, EveryKnobBracketsItsDragsWithHostGestures)
{
    struct Case
    {
        const char* caption;
        int slot;
    };

    // Every knob, not only the six of the glitch section and the output: a host in touch mode
    // records only what lies inside a gesture.
    const Case cases[] {
        { "AMOUNT", Slot::amount },
        { "RATE", Slot::rate },
        { "BIT CRUSH", Slot::crush },
        { "PITCH", Slot::pitch },
        { "DRY/WET", Slot::dryWet },
        { "MASTER", Slot::gain },
        { "PAN", Slot::pan },
        { "TIME", Slot::grainTime },
        { "CUTOFF", Slot::cutoff },
    };

    for (const auto& c : cases)
    {
        auto& knob = access->knob (c.caption);
        // Starting mid-range (MASTER at 0, TIME at 505) leaves the drag room to change the value;
        // at an end it could be clamped and report nothing. This happens before the listener is
        // attached, so it is not counted.
        knob.setValue (0.5f * (knob.minValue + knob.maxValue));

        HostListener host;
        processor.addListener (&host);
        const auto index = processor.getParameterForSlot (c.slot)->getParameterIndex();

        knob.mouseDown (mouseAt (knob, 40, 50));
        // Pressing alone must open the gesture, before the value moves, and it stays open until
        // the mouse is released.
        EXPECT_EQ (HostListener::total (host.begins), 1) << c.caption;
        EXPECT_EQ (host.begins[index], 1) << c.caption;
        EXPECT_EQ (HostListener::total (host.ends), 0) << c.caption;

        knob.mouseDrag (mouseAt (knob, 40, 30));
        knob.mouseUp (mouseAt (knob, 40, 30));
        processor.removeListener (&host);

        EXPECT_GT (host.changes[index], 0) << c.caption;
        EXPECT_EQ (HostListener::total (host.begins), 1) << c.caption;
        EXPECT_EQ (HostListener::total (host.ends), 1) << c.caption;
        EXPECT_EQ (host.ends[index], 1) << c.caption;
    }
}
