/*
 * Drives the whole processor by writing slots, sending MIDI or filling a buffer, running blocks
 * and comparing slots, parameters, feeds and samples. A value can live in two places, the slot and
 * the host parameter. setSlotValue writes both at once, while a MIDI controller sets the slot
 * within the block and reaches the parameter later, through the message loop or an explicit flush.
 * Tests that read a parameter after a controller therefore have to let that hand-over happen
 * first.
 */
#include "common/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testing_support::midiOf;
using testing_support::ProcessorRig;
namespace Slot = vexatone::Slot;

namespace
{
// One row per parameter, its position in the table being the host's parameter index. Limits and
// default are in the parameter's own units, not the host's normalised 0 to 1: mode, for instance,
// runs from 0 to 5.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minValue, maxValue, defaultValue;
    const char* unit;
};

// What a host must see, in index order.
const ExpectedParameter expectedParameters[] = {
    { "amount", "Amount", 0, 1, 0, "%" },
    { "rate", "Rate", 0.1f, 10, 1, "Hz" },
    { "crush", "Crush", 0, 1, 0, "%" },
    { "pitch", "Pitch", -12, 12, 0, "st" },
    { "drywet", "Dry/Wet", 0, 1, 1, "%" },
    { "gain", "Gain", -40, 40, 0, "dB" },
    { "mode", "Mode", 0, 5, 0, "" },
    { "freeze", "Freeze", 0, 1, 0, "" },
    { "reverse", "Reverse", 0, 1, 0, "" },
    { "sfreq1", "Low Freq", 20, 20000, 200, "Hz" },
    { "sfreq2", "Mid Freq", 20, 20000, 800, "Hz" },
    { "sfreq3", "High Freq", 20, 20000, 3000, "Hz" },
    { "sfreq4", "Air Freq", 20, 20000, 8000, "Hz" },
    { "swid1", "Low Width", 0, 1, 0.5f, "%" },
    { "swid2", "Mid Width", 0, 1, 0.5f, "%" },
    { "swid3", "High Width", 0, 1, 0.5f, "%" },
    { "swid4", "Air Width", 0, 1, 0.5f, "%" },
    { "mfreq", "Filter Cutoff", 20, 20000, 1000, "Hz" },
    { "mres", "Filter Reso", 0.1f, 10, 0.707f, "" },
    { "mlfo", "Filter LFO", 0.1f, 10, 0.5f, "Hz" },
    { "mdepth", "Filter Depth", 0, 1, 0, "%" },
    { "mtype", "Filter Mode", 0, 1, 0, "" },
    { "menv", "Filter Env", 0, 1, 0, "%" },
    { "gmix", "Grain Mix", 0, 1, 0, "%" },
    { "gtime", "Grain Time", 10, 1000, 250, "ms" },
    { "gfb", "Grain Fbk", 0, 0.95f, 0.3f, "%" },
    { "gpitch", "Grain Pitch", -12, 12, 0, "st" },
    { "gspray", "Grain Spray", 0, 1, 0.2f, "%" },
    { "pan", "Pan", -1, 1, 0, "" },
    { "panrate", "Auto Pan Rate", 0, 10, 0, "Hz" },
    { "pandep", "Auto Pan Depth", 0, 1, 0, "%" },
    { "filter", "Filter", 0, 1, 0, "" },
    { "auto", "Auto Trigger", 0, 1, 0, "" },
    { "division", "Sync Division", 0, 5, 0, "" },
    { "hold", "Note Hold", 0, 1, 1, "" },
    { "quantise", "Quantise", 0, 4, 0, "" },
    { "seq", "Sequencer", 0, 1, 0, "" },
    { "seqrate", "Step Length", 0, 2, 1, "" },
    { "seqlen", "Steps", 1, 16, 16, "" },
    { "step1", "Step 1", 0, 6, 0, "" },
    { "step2", "Step 2", 0, 6, 0, "" },
    { "step3", "Step 3", 0, 6, 0, "" },
    { "step4", "Step 4", 0, 6, 0, "" },
    { "step5", "Step 5", 0, 6, 0, "" },
    { "step6", "Step 6", 0, 6, 0, "" },
    { "step7", "Step 7", 0, 6, 0, "" },
    { "step8", "Step 8", 0, 6, 0, "" },
    { "step9", "Step 9", 0, 6, 0, "" },
    { "step10", "Step 10", 0, 6, 0, "" },
    { "step11", "Step 11", 0, 6, 0, "" },
    { "step12", "Step 12", 0, 6, 0, "" },
    { "step13", "Step 13", 0, 6, 0, "" },
    { "step14", "Step 14", 0, 6, 0, "" },
    { "step15", "Step 15", 0, 6, 0, "" },
    { "step16", "Step 16", 0, 6, 0, "" },
};
} // namespace

TEST (Parameters, HostSeesTheTableInOrder)
{
    const auto fresh = std::make_unique<KorvaxProcessor>();
    auto& processor = *fresh;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& expected = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), expected.unit);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, expected.minValue);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, expected.maxValue);
        // The float parameters' 0.01 grid reports 0.707 as 0.71.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue, 0.005f);
    }

    // Index 6 is mode, whose whole numbers 0 to 5 make six steps. The count is asked through the
    // base class because AudioParameterInt declares its override private.
    auto* mode = dynamic_cast<juce::AudioParameterInt*> (params[6]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (mode)->getNumSteps(), 6);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[7]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[8]), nullptr);

    // Values with names show them; shares show in percent.
    struct TextCase
    {
        const char* id;
        float value; // in the parameter's own units
        const char* text;
    };

    // The same text can stand for different values: 1/16 is 4 for division but 1 for seqrate, so
    // parsing has to go by the parameter. The 0.5 of mtype shows that named choices need not be
    // whole numbers.
    const TextCase texts[] = {
        { "mode", 0, "STUTTER" },
        { "mode", 5, "SCATTER" },
        { "mtype", 0, "LPF" },
        { "mtype", 0.5f, "HPF" },
        { "mtype", 1, "BPF" },
        { "division", 4, "1/16" },
        { "division", 0, "Off" },
        { "step3", 2, "CRUSH" },
        { "step1", 0, "-" },
        { "seqrate", 1, "1/16" },
        { "amount", 0.85f, "85.0" },
        { "rate", 4, "4.00" },
    };

    for (const auto& t : texts)
    {
        auto* p = processor.getParameterForSlot (vexatone::findParameterSpec (t.id)->slot);
        // Text is checked in both directions. The way back allows 0.006 because a 0.01 grid can
        // move a value by half a step, 0.005.
        EXPECT_EQ (p->getText (p->convertTo0to1 (t.value), 100), t.text) << t.id << " at " << t.value;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (t.text)), t.value, 0.006f) << t.id << " from " << t.text;
    }
}

TEST (Parameters, FreshSlotsHoldTheirDefaults)
{
    const auto fresh = std::make_unique<KorvaxProcessor>();
    auto& processor = *fresh;
    for (int s = 0; s < vexatone::numSlots; ++s)
        EXPECT_FLOAT_EQ (processor.getSlotValue (s), vexatone::slotDefaults[(size_t) s]) << s;

    // The loop would still pass if the defaults table itself changed, so these few values are
    // pinned as plain numbers.
    EXPECT_EQ (processor.getSlotValue (Slot::autoTriggerBlock), 0.0f);
    EXPECT_EQ (processor.getSlotValue (Slot::autoTriggerEnable), 0.0f);
    EXPECT_EQ (processor.getSlotValue (31), 60.0f);
}

TEST (SetSlotValue, IgnoresIndicesOutsideTheTable)
{
    ProcessorRig h;
    // numSlots is the first index past the end and -1 the last before the start. Every slot is
    // compared afterwards, so a write that landed on a neighbour would show.
    h.processor->setSlotValue (vexatone::numSlots, 5.0f);
    h.processor->setSlotValue (-1, 5.0f);

    for (int s = 0; s < vexatone::numSlots; ++s)
        EXPECT_FLOAT_EQ (h.processor->getSlotValue (s), vexatone::slotDefaults[(size_t) s]) << s;
}

TEST (SetSlotValue, HoldsTheRawValueUntilTheNextBlockThenTheClampedOne)
{
    ProcessorRig h;
    // The write reaches two places at once: the slot keeps the raw 2, while the parameter already
    // holds its maximum of 1. The next block brings the slot to 1 as well, so code that reads a
    // slot between a write and a block may see it out of range.
    h.processor->setSlotValue (Slot::amount, 2.0f);
    EXPECT_EQ (h.processor->getSlotValue (Slot::amount), 2.0f);
    EXPECT_EQ (h.processor->getParameterForSlot (Slot::amount)->convertFrom0to1 (h.processor->getParameterForSlot (Slot::amount)->getValue()), 1.0f);

    h.process();
    EXPECT_EQ (h.processor->getSlotValue (Slot::amount), 1.0f);
}

TEST (SetSlotValue, ModeIsTruncatedAndSwitchesCountAboveOneHalf)
{
    ProcessorRig h;
    h.processor->setSlotValue (Slot::mode, 3.9f);
    auto* mode = dynamic_cast<juce::AudioParameterInt*> (h.processor->getParameterForSlot (Slot::mode));
    EXPECT_EQ (mode->get(), 3);

    auto* freeze = dynamic_cast<juce::AudioParameterBool*> (h.processor->getParameterForSlot (Slot::freeze));
    // The threshold itself counts as off: 0.5 leaves the switch false, and 0.51 turns it on.
    h.processor->setSlotValue (Slot::freeze, 0.5f);
    EXPECT_FALSE (freeze->get());
    h.processor->setSlotValue (Slot::freeze, 0.51f);
    EXPECT_TRUE (freeze->get());

    h.process();
    EXPECT_EQ (h.processor->getSlotValue (Slot::mode), 3.0f);
    EXPECT_EQ (h.processor->getSlotValue (Slot::freeze), 1.0f);
}

namespace
{
// Counts parameter notifications as a host would get them. The total is read straight after a
// write, so it relies on listeners being called within setSlotValue and not later from the message
// loop.
struct ParameterChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};
} // namespace

TEST (SetSlotValue, SlotWithoutParameterChangesNothingTheHostSees)
{
    ProcessorRig h;
    ParameterChangeCounter counter;
    h.processor->addListener (&counter);

    h.processor->setSlotValue (Slot::reserved32, 1.0f);
    h.process();
    EXPECT_EQ (h.processor->getSlotValue (Slot::reserved32), 1.0f);
    EXPECT_EQ (counter.changes, 0);

    h.processor->setSlotValue (Slot::cutoff, 500.0f);
    EXPECT_EQ (counter.changes, 1);
    // counter is destroyed before h, so it has to be unregistered or the processor would keep a
    // dangling pointer to it.
    h.processor->removeListener (&counter);
}

TEST (Midi, NoteOnsTriggerAndEverythingElseDoesNot)
{
    struct Case
    {
        juce::MidiMessage message;
        bool triggers;
    };
    // MIDI treats a note-on with velocity 0 as a note-off, so it must not trigger. Channel 16,
    // note 0 and velocity 1 are edge values that still must.
    const Case cases[] = {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true },
        { juce::MidiMessage::noteOn (16, 0, (juce::uint8) 1), true },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), false },
        { juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), false },
        { juce::MidiMessage::pitchWheel (1, 100), false },
    };

    for (const auto& c : cases)
    {
        ProcessorRig h;
        h.process (midiOf ({ c.message }));
        EXPECT_EQ (h.processor->getGlitchEngine().isEventActive(), c.triggers) << c.message.getDescription();
    }
}

// Controller 74 drives rate, 7 dry/wet and 1 amount, with the ends of 0 to 127 landing on the ends
// of the parameter's range: rate gets 10 from 127 and 0.1 from 0. Dry/wet arrives on channel 3, so
// controllers must not be tied to channel 1.
TEST (Midi, ControllersSetSlotsAndTheirParametersFollow)
{
    ProcessorRig h;
    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 127),
                         juce::MidiMessage::controllerEvent (3, 7, 0),
                         juce::MidiMessage::controllerEvent (1, 1, 64) }));

    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 10.0f);
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::dryWet), 0.0f);
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::amount), 64.0f / 127.0f);

    // The value stays in force in later blocks, before and after the parameters have it.
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 10.0f);
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::amount), 64.0f / 127.0f);

    // The waiting values reach the parameters from the message loop, so it has to run before they
    // are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // From this block on the slot may hold the parameter's snapped value, so amount is compared
    // with a tolerance: 64/127 is about 0.504 and snaps to 0.50.
    h.process();

    auto valueOf = [&] (int slot)
    {
        auto* p = h.processor->getParameterForSlot (slot);
        return p->convertFrom0to1 (p->getValue());
    };
    EXPECT_FLOAT_EQ (valueOf (Slot::rate), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (Slot::dryWet), 0.0f);
    // The parameter's 0.01 grid snaps 64/127.
    EXPECT_NEAR (valueOf (Slot::amount), 64.0f / 127.0f, 0.005f);
    EXPECT_NEAR (h.processor->getSlotValue (Slot::amount), 64.0f / 127.0f, 0.005f);

    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 0) }));
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 0.1f);
}

TEST (Midi, WhileAnEditorFlushesControllersReachTheHostOnItsTickAndOnTheirOwnAfter)
{
    ProcessorRig h;
    auto hostValue = [&] (int slot)
    {
        auto* p = h.processor->getParameterForSlot (slot);
        return p->convertFrom0to1 (p->getValue());
    };

    // An open editor's clock hands the values over; the hand-over's own timer rests meanwhile.
    h.processor->addHostFlusher();
    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 127) }));
    // The same wait lets the timer deliver a value further down, so rate still at its default of 1
    // here shows that the timer is resting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ (hostValue (Slot::rate), 1.0f) << "handed over without the editor's tick";

    h.processor->flushToHost();
    EXPECT_FLOAT_EQ (hostValue (Slot::rate), 10.0f);

    // With the editor gone the timer takes over again.
    h.processor->removeHostFlusher();
    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 0) }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ (hostValue (Slot::rate), 0.1f);
}

TEST (Midi, LaterEditorWriteWinsOverAControllerStillOnItsWay)
{
    ProcessorRig h;
    // The block sets amount to 1 and leaves that value waiting for its parameter. The later 0.25
    // must cancel it, or the message loop would deliver the 1 afterwards and undo the edit. 0.25
    // lies on the 0.01 grid, so it can be compared exactly.
    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 1, 127) }));
    h.processor->setSlotValue (Slot::amount, 0.25f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::amount), 0.25f);
}

TEST (TempoSync, DivisionFollowsTheHostTempoElseTheOwnTempo)
{
    ProcessorRig h;
    testing_support::FixedTempoPlayHead at120 (120.0), noTempo (std::nullopt);
    h.automate (Slot::rate, 3.0f);

    // Before any host tempo, the own tempo stands in: eighths at 150 BPM.
    h.processor->setPlayHead (&noTempo);
    h.processor->setSlotValue (Slot::ownTempo, 150.0f);
    h.processor->setSlotValue (vexatone::Slot::division, 3.0f);
    // 150 BPM is 2.5 beats a second, and two eighths to the beat give 5 Hz. The 3 Hz set above is
    // overridden, not lost: it returns once the division is off.
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 5.0f);
    EXPECT_FALSE (h.processor->tempoFromHost.load());

    h.processor->setPlayHead (&at120);
    // The host's 120 BPM outranks the own tempo, still set to 150: 2 beats a second times two
    // eighths is 4 Hz.
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 4.0f);
    EXPECT_TRUE (h.processor->tempoFromHost.load());

    // A tempo once known is kept when the host stops reporting one.
    h.processor->setPlayHead (&noTempo);
    h.processor->setSlotValue (vexatone::Slot::division, 5.0f);
    // Division 5 gives eight steps per beat, so the kept 120 BPM yields 2 x 8 = 16 Hz; the own
    // tempo would have yielded 20.
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 16.0f);

    h.processor->setSlotValue (vexatone::Slot::division, 0.0f);
    h.process();
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 3.0f);

    // Controller 74 wins within its block.
    h.processor->setSlotValue (vexatone::Slot::division, 3.0f);
    // The division alone would give 4 Hz in this block, so the 10 can come only from the
    // controller.
    h.process (midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 127) }));
    EXPECT_FLOAT_EQ (h.processor->getSlotValue (Slot::rate), 10.0f);
    // The play heads are locals destroyed before h, so the processor must let go of its pointer to
    // them.
    h.processor->setPlayHead (nullptr);
}

TEST (SpectrumFeed, FrameArrivesAfterExactly1024Samples)
{
    // One block of 1023 samples stops just short of a frame, and the single sample sent next must
    // complete it: frames are counted in samples, not blocks.
    ProcessorRig h (44100.0, 1023);
    h.processor->addSpectrumReader();
    h.process();
    EXPECT_FALSE (h.processor->spectrumReady.load());

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    juce::MidiBuffer midi;
    h.processor->processBlock (one, midi);
    EXPECT_TRUE (h.processor->spectrumReady.exchange (false));

    for (const auto& bin : h.processor->spectrumBins)
        EXPECT_EQ (bin.load(), 0.0f);
}

TEST (SpectrumFeed, FramesOnlyWhileSomethingReadsThem)
{
    // No reader: the transform never runs, however long the audio goes on. A reader arriving at
    // any point of the fifo has its first frame within one fifo's length.
    for (const auto lateStart : { 0, 1, 500, 1023 })
    {
        // Blocks of one sample let the reader arrive at an exact place: with lateStart 500 it
        // comes after 10740 samples, 500 past a multiple of 1024.
        ProcessorRig h (48000.0, 1);
        juce::MidiBuffer midi;

        for (int i = 0; i < 10 * KorvaxProcessor::fftSize + lateStart; ++i)
            h.processor->processBlock (h.buffer, midi);

        EXPECT_FALSE (h.processor->spectrumReady.load()) << lateStart;

        h.processor->addSpectrumReader();
        int waited = 0;

        // The limit of two frames ends the loop if no frame ever comes, so the check below fails
        // instead of the test hanging.
        while (! h.processor->spectrumReady.load() && waited < 2 * KorvaxProcessor::fftSize)
        {
            h.processor->processBlock (h.buffer, midi);
            ++waited;
        }

        EXPECT_LE (waited, KorvaxProcessor::fftSize) << lateStart;
        h.processor->removeSpectrumReader();
        h.processor->spectrumReady = false;

        for (int i = 0; i < 2 * KorvaxProcessor::fftSize; ++i)
            h.processor->processBlock (h.buffer, midi);

        EXPECT_FALSE (h.processor->spectrumReady.load()) << lateStart;
    }
}

TEST (SpectrumFeed, SineShowsItsPeakAtItsBin)
{
    ProcessorRig h (44100.0, 1024);
    h.processor->addSpectrumReader();
    // Bin 100 of a 1024-point frame at 44.1 kHz.
    const auto frequency = 100.0 * 44100.0 / 1024.0;
    // The frequency, about 4307 Hz, fits exactly 100 cycles into the frame, so the energy centres
    // on one bin. Both channels carry the same sine, so the mono mix keeps its full amplitude.
    for (int i = 0; i < 1024; ++i)
        for (int ch = 0; ch < 2; ++ch)
            h.buffer.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));
    h.process();
    ASSERT_TRUE (h.processor->spectrumReady.exchange (false));

    int peak = 0;
    for (int k = 0; k < KorvaxProcessor::spectrumSize; ++k)
        if (h.processor->spectrumBins[(size_t) k].load() > h.processor->spectrumBins[(size_t) peak].load())
            peak = k;
    EXPECT_EQ (peak, 100);
    // Hann-windowed full-scale sine: amplitude 0.25 of the frame length per bin, about -12 dB.
    EXPECT_NEAR (h.processor->spectrumBins[100].load(), (80.0f - 12.04f) / 80.0f, 0.01f);
}

TEST (SpectrumFeed, EveryBinIsTheLevelOfAFullRealTransformOfTheWindowedFrame)
{
    // A frame with content in every bin (noise plus two tones); the reference levels come from a
    // plain 1024-point transform of the same windowed output, 20 log10 (|X| / 1024) mapped from
    // -80..0 dB to 0..1.
    ProcessorRig h (48000.0, KorvaxProcessor::fftSize);
    h.processor->addSpectrumReader();
    // The fixed seed gives the same noise on each run. It is drawn anew for each channel, so the
    // two sides differ and the mono mix is tested as well.
    juce::Random noise (3);

    for (int i = 0; i < KorvaxProcessor::fftSize; ++i)
    {
        const auto t = (double) i / 48000.0;
        const auto tones = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 15000.0 * t);

        for (int ch = 0; ch < 2; ++ch)
            h.buffer.setSample (ch, i, (float) tones + 0.01f * (noise.nextFloat() - 0.5f));
    }

    h.process();
    ASSERT_TRUE (h.processor->spectrumReady.exchange (false));

    // The frequency-only transform works in place and needs room for twice its size; the samples
    // fill just the first half.
    std::vector<float> frame (2 * KorvaxProcessor::fftSize, 0.0f);

    for (int i = 0; i < KorvaxProcessor::fftSize; ++i)
    {
        // By now the buffer holds the output, as blocks are processed in place. This symmetric
        // Hann form divides by 1023, not 1024, so the window reaches zero at both ends; it has to
        // match the processor's window for the levels to agree.
        const auto hann = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / (KorvaxProcessor::fftSize - 1)));
        frame[(size_t) i] = (float) (0.5 * (h.buffer.getSample (0, i) + h.buffer.getSample (1, i)) * hann);
    }

    juce::dsp::FFT (KorvaxProcessor::fftOrder).performFrequencyOnlyForwardTransform (frame.data());

    for (int k = 0; k < KorvaxProcessor::spectrumSize; ++k)
    {
        const auto level = frame[(size_t) k] / KorvaxProcessor::fftSize;
        // A zero level has no logarithm, so it goes straight to the floor. A level of 0.25 gives
        // -12.04 dB and then (80 - 12.04) / 80, about 0.85.
        const auto dB = level > 0.0f ? std::max (20.0f * std::log10 (level), -80.0f) : -80.0f;
        ASSERT_NEAR (h.processor->spectrumBins[(size_t) k].load(), (dB + 80.0f) / 80.0f, 1.0e-4f) << "bin " << k;
    }
}

TEST (ScopeFeed, HoldsTheLastMonoOutputInRingOrder)
{
    ProcessorRig h (44100.0, 600);
    for (int i = 0; i < 600; ++i)
    {
        h.buffer.setSample (0, i, (float) i / 1000.0f);
        h.buffer.setSample (1, i, 0.0f);
    }
    h.process();
    // Sample 599 went to index 599 & 511 = 87; the mono mix halves the left-only signal.
    EXPECT_FLOAT_EQ (h.processor->scopeRing[87].load(), 0.5f * 0.599f);
    // 600 samples overrun the 512-entry ring by 88, so index 88 still holds sample 88, the oldest
    // one left, right after the newest at 87.
    EXPECT_FLOAT_EQ (h.processor->scopeRing[88].load(), 0.5f * 0.088f);
}

TEST (Pipeline, DryWetAndGain)
{
    struct Case
    {
        float dryWet, gainDb, crush, expected;
    };
    // Input 0.3 everywhere. Full crush maps 0.3 to 2^-1.5; dry/wet 0 bypasses it.
    const auto crushed = 1.0f / std::pow (2.0f, 1.5f);
    // Gain acts on the mix, dry part included: 0.3 at +6 dB is about 0.599. An even mix gives 0.15
    // + 0.177, about 0.327. A dry/wet of 0.999 must come out fully wet, since a plain blend would
    // miss by about 0.00005, five times the tolerance.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.3f },
        { 0.0f, 6.0f, 1.0f, 0.3f * std::pow (10.0f, 0.3f) },
        { 0.999f, 0.0f, 1.0f, crushed },
        { 0.5f, 0.0f, 1.0f, 0.5f * 0.3f + 0.5f * crushed },
        { 1.0f, -40.0f, 0.0f, 0.3f * 0.01f },
    };

    for (const auto& c : cases)
    {
        ProcessorRig h;
        h.automate (Slot::dryWet, c.dryWet);
        h.automate (Slot::gain, c.gainDb);
        h.automate (Slot::crush, c.crush);
        h.fill (0.3f);
        h.process();
        EXPECT_NEAR (h.buffer.getSample (0, 100), c.expected, 1.0e-5f) << c.dryWet << " " << c.gainDb;
        EXPECT_NEAR (h.buffer.getSample (1, 100), c.expected, 1.0e-5f);
    }
}

TEST (Pipeline, MonoBuffersAndExtraChannels)
{
    // Mono: only channel 0 is processed; the spatial bands are skipped (all widths 0 would
    // otherwise change nothing in a mono signal anyway, so pan checks the copy of L).
    ProcessorRig mono (44100.0, 256, 1);
    mono.automate (Slot::bandWidth1, 0.0f);
    mono.fill (0.5f);
    mono.process();
    EXPECT_FLOAT_EQ (mono.buffer.getSample (0, 10), 0.5f);

    // Extra channels are cleared; 0 and 1 carry the audio.
    ProcessorRig wide (44100.0, 256, 2);
    juce::AudioBuffer<float> four (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (four.getWritePointer (ch), 0.25f, 256);
    juce::MidiBuffer midi;
    wide.processor->processBlock (four, midi);
    EXPECT_FLOAT_EQ (four.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (four.getSample (1, 10), 0.25f);
    EXPECT_EQ (four.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (four.getMagnitude (3, 0, 256), 0.0f);
}

TEST (Pipeline, RunsBeforePrepareAt44100)
{
    const auto fresh = std::make_unique<KorvaxProcessor>();
    auto& processor = *fresh;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.1f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.1f, 64);
    juce::MidiBuffer midi;
    // prepareToPlay has not been called: the block must still pass the audio unchanged and report
    // 44100 as its rate, without counting as prepared.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.isPrepared());
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.1f);
    EXPECT_EQ (processor.getCurrentSampleRate(), 44100.0);
}

TEST (Shell, BusLayouts)
{
    const auto fresh = std::make_unique<KorvaxProcessor>();
    auto& processor = *fresh;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool supported;
    };
    // The output must be mono or stereo, and an input, if enabled, must match it, so there is no
    // up- or downmix. A disabled input is accepted, but a disabled output is not.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (Shell, NameTailProgramsAndMidi)
{
    const auto fresh = std::make_unique<KorvaxProcessor>();
    auto& processor = *fresh;
    EXPECT_EQ (processor.getName(), "Vexatone");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The count is tied to the preset table and not to a number, so adding a preset needs no
    // change here.
    EXPECT_EQ (processor.getNumPrograms(), FactoryPresets::numPresets);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}
