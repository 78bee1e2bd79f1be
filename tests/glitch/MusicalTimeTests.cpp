// Musical time, measured in the sound: held notes, quantised starts, passes on the tempo's grid,
// the step pattern against the host's position, crossfade levels, and play heads that lie.

#include "common/ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testing_support::ProcessorRig;
using namespace vexatone;

namespace
{
constexpr double rate = 48000.0;

/** Samples per sixteenth at a tempo. */
double sixteenth (double bpm) { return rate * 60.0 / bpm / 4.0; }

/** Repeatable white noise, the same on both channels: the chain at rest passes a centred
    signal exactly (the widths' mid/side sums round a stereo one by an ulp). */
ProcessorRig::Source noiseSource (juce::int64 seed)
{
    return [seed] (std::int64_t t, int)
    {
        // A hash, so every sample can be asked for again.
        auto x = (std::uint64_t) t * 0x9E3779B97F4A7C15ull + (std::uint64_t) seed;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return (float) ((double) (x >> 11) / 9007199254740992.0 - 0.5) * 0.5f;
    };
}

ProcessorRig::Source sineSource (double frequency, float amplitude)
{
    return [frequency, amplitude] (std::int64_t t, int)
    { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) t / rate); };
}

/** The share of samples in [from, to) at which the output differs from the input. */
double changedShare (const ProcessorRig& rig, std::int64_t from, std::int64_t to)
{
    std::int64_t changed = 0;

    for (auto t = from; t < to; ++t)
        changed += rig.out (t) != rig.in (t) ? 1 : 0;

    return (double) changed / (double) (to - from);
}

int fadeOf (const ProcessorRig& rig) { return rig.processor->getGlitchEngine().getFadeFrames(); }
} // namespace

//==============================================================================
TEST (HeldNotes, ANoteHeldForABarPlaysTheWholeBarThenTheInputWithinTheFade)
{
    struct Case
    {
        const char* name;
        int mode;
    };

    for (const auto c : { Case { "STUTTER", 0 }, Case { "STRETCHER", 4 }, Case { "GATER", 3 } })
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (rate, 512);
        rig.source = noiseSource (3);
        rig.set (Slot::mode, (float) c.mode);
        rig.set (Slot::amount, 0.5f);
        rig.set (Slot::rate, 8.0f);

        // A bar at 120 BPM is two seconds; the note goes down at 1 s and up at 3 s.
        rig.run (48000);
        rig.noteOn();
        rig.run (96000 - 100);
        rig.noteOff (100);
        rig.run (48000);

        const auto start = 48000, end = 48000 + 96000;

        if (c.mode == 4)
        {
            // The stretcher passes the input while it records 1.2 s, then replays for the rest.
            EXPECT_GT (changedShare (rig, start + 60000, end), 0.99);
        }
        else
        {
            EXPECT_GT (changedShare (rig, start + fadeOf (rig), end), c.mode == 3 ? 0.45 : 0.99);
        }

        EXPECT_LE (rig.passesFrom (end - 1000, rig.now()), end + fadeOf (rig));

        if (c.mode != 3) // the gate may be open as the key goes up
        {
            EXPECT_GE (rig.passesFrom (end - 1000, rig.now()), end + fadeOf (rig) / 2);
        }
    }
}

TEST (HeldNotes, TheLastKeyUpEndsTheEventAndAZeroVelocityNoteOnIsANoteOff)
{
    ProcessorRig rig (rate, 256);
    rig.source = noiseSource (5);
    rig.set (Slot::mode, 1.0f); // CRUSH changes every sample it plays
    rig.set (Slot::amount, 1.0f);
    rig.run (4096);

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    notes.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 10);
    rig.processor->processBlock (rig.buffer, notes); // the rig keeps no record of this one

    // One key up of two: the event goes on; then the other, as a note-on at velocity 0.
    rig.run (2048);
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOff (2, 64), 0);
    rig.processor->processBlock (rig.buffer, first);
    rig.run (2048);
    EXPECT_EQ (changedShare (rig, 4096, 4096 + 2048), 1.0);

    const auto releasedAt = rig.now() + 100;
    juce::MidiBuffer last;
    rig.noteOn (0, 100);
    rig.run (256);
    rig.run (4096);
    EXPECT_GT (changedShare (rig, releasedAt - 200, releasedAt), 0.99);
    EXPECT_LE (rig.passesFrom (releasedAt - 200, rig.now()), releasedAt + fadeOf (rig));
    EXPECT_GE (rig.passesFrom (releasedAt - 200, rig.now()), releasedAt + fadeOf (rig) / 2);
}

TEST (HeldNotes, WithHoldOffANoteStartsATimedEvent)
{
    ProcessorRig rig (rate, 512);
    rig.source = noiseSource (9);
    rig.set (Slot::noteHold, 0.0f);
    rig.set (Slot::mode, 1.0f);
    rig.set (Slot::rate, 8.0f);
    rig.run (4096);
    rig.noteOn();
    rig.run (48000);

    // At 8 Hz a timed event lasts 0.45 to 0.75 of 6000 samples, and the key was never let go.
    const auto end = rig.passesFrom (4096, rig.now());
    EXPECT_GE (end, 4096 + 2700);
    EXPECT_LE (end, 4096 + 4500 + fadeOf (rig));
}

//==============================================================================
TEST (Quantise, ANoteStartsOnTheNextSixteenthAndItsFirstPassPlaysLive)
{
    for (const auto blockSize : { 64, 500, 2048 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorRig rig (rate, blockSize);
        rig.source = noiseSource (11);
        rig.useTransport (120.0);
        rig.set (Slot::quantise, 3.0f); // 1/16
        rig.set (Slot::division, 4.0f); // slices of a sixteenth, 6000 samples

        rig.run (10000 / blockSize * blockSize);
        const auto offset = 10000 - (int) rig.now();
        rig.noteOn (100, offset);
        rig.run (40000);

        // The event starts at 12000 and plays the input while recording it; its slice is heard
        // again from 18000.
        EXPECT_EQ (rig.firstChange (0, rig.now()), 18000);

        for (int j = fadeOf (rig); j < 4000; ++j)
            ASSERT_EQ (rig.out (18000 + j), rig.in (12000 + j)) << j;
    }
}

TEST (Quantise, ANoteLetGoBeforeItsGridLineStillPlaysOneGridStep)
{
    ProcessorRig rig (rate, 256);
    rig.source = noiseSource (13);
    rig.useTransport (120.0);
    rig.set (Slot::quantise, 3.0f);
    rig.set (Slot::mode, 1.0f); // CRUSH: every sample it plays differs

    rig.run (9984);
    rig.noteOn (100, 16); // 10000
    rig.noteOff (1016);   // 11000, before the line at 12000
    rig.run (20000);

    EXPECT_EQ (rig.firstChange (0, rig.now()), 12000);
    EXPECT_LE (rig.passesFrom (12000, rig.now()), 18000 + fadeOf (rig));
    EXPECT_GE (rig.passesFrom (12000, rig.now()), 18000 + fadeOf (rig) / 2);
}

//==============================================================================
TEST (TempoGrid, AFrozenSixteenthStutterAt123BpmStaysOnTheGridForFiveMinutes)
{
    // A sixteenth at 123 BPM is 5853.66 samples: passes alternate between 5853 and 5854, and
    // pass k starts within a sample of k sixteenths after the first. The ramp input makes each
    // pass start show as the first sample that is lower than the one before.
    ProcessorRig rig (rate, 2048);
    auto& transport = rig.useTransport (123.0);
    juce::ignoreUnused (transport);
    rig.set (Slot::division, 4.0f);
    rig.set (Slot::amount, 1.0f);

    auto ramp = [] (std::int64_t t)
    { return (float) ((double) (t % 1000000) * 1.0e-6); };
    juce::int64 t = 0, frozenFrom = -1, lastStart = 0;

    auto feed = [&]
    {
        for (int i = 0; i < rig.blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                rig.buffer.setSample (ch, i, ramp (t + i));
    };

    for (int b = 0; b < 24; ++b, t += rig.blockSize)
    {
        feed();
        rig.process();
    }

    rig.set (Slot::freeze, 1.0f);
    const auto exact = sixteenth (123.0);
    juce::int64 firstPass = -1, passes = 0;
    auto previous = 0.0f;
    double worst = 0.0;

    for (; t < (juce::int64) (300.0 * rate); t += rig.blockSize)
    {
        feed();
        rig.process();

        for (int i = 0; i < rig.blockSize; ++i)
        {
            const auto value = rig.buffer.getSample (0, i);

            // The frozen event jumps back at its first sample (and fades in from the input);
            // from then on the first sample lower than the one before starts a pass (its
            // crossfade, which falls for a fade's length, begins with it).
            if (frozenFrom < 0 && value != ramp (t + i))
                frozenFrom = firstPass = lastStart = t + i;
            else if (frozenFrom >= 0 && t + i > lastStart + fadeOf (rig) && value < previous)
            {
                ++passes;
                const auto expected = (double) firstPass + std::round ((double) passes * exact);
                worst = std::max (worst, std::abs ((double) (t + i) - expected));
                lastStart = t + i;
            }

            previous = value;
        }
    }

    EXPECT_GT (passes, 2400);
    EXPECT_LE (worst, 1.0);
}

//==============================================================================
namespace
{
/** One bar of a pattern at 120 BPM: four STUTTER sixteenths, two GATER ones, rests. */
void setPattern (ProcessorRig& rig)
{
    rig.set (Slot::sequencerOn, 1.0f);
    rig.set (Slot::amount, 0.8f);

    for (int k = 0; k < 4; ++k)
        rig.set (Slot::step1 + k, 1.0f);

    rig.set (Slot::step1 + 8, 4.0f);
    rig.set (Slot::step1 + 9, 4.0f);
}
} // namespace

TEST (StepSequencer, ThePatternPlaysOnItsStepsForEveryBlockSize)
{
    std::vector<float> reference;

    for (const auto blockSize : { 1, 64, 500, 2048 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorRig rig (rate, blockSize);
        rig.source = noiseSource (17);
        rig.useTransport (120.0);
        setPattern (rig);
        rig.run (2 * 96000);

        // Steps 2 to 4 replay step 1, which played live; step 5 is the input again.
        const auto step = (int) sixteenth (120.0);

        for (int bar = 0; bar < 2; ++bar)
        {
            const auto b = bar * 16 * step;

            for (int k = 1; k < 4; ++k)
                for (int j = fadeOf (rig); j < step - fadeOf (rig); j += 7)
                    ASSERT_EQ (rig.out (b + k * step + j), rig.in (b + j)) << "bar " << bar << ", step " << k + 1;

            // Steps 5 to 8 rest; GATER opens its gate for its first half period, 4000 samples.
            EXPECT_EQ (rig.passesFrom (b + 4 * step, b + 8 * step), b + 4 * step + fadeOf (rig) - 1);
            EXPECT_EQ (rig.firstChange (b + 4 * step + fadeOf (rig), b + 16 * step), b + 8 * step + 4000);
            EXPECT_LE (rig.passesFrom (b + 10 * step, b + 16 * step), b + 10 * step + fadeOf (rig));
        }

        if (reference.empty())
            reference = rig.outputSignal (0);
        else
            EXPECT_TRUE (rig.outputSignal (0) == reference);
    }
}

TEST (StepSequencer, ALoopBackStartsTheFirstStepAtTheLoopPoint)
{
    // The host loops bars 2 and 3 back to bar 2's start, at a block edge; the pattern follows
    // the position, not the samples it has counted.
    ProcessorRig rig (rate, 500);
    rig.source = noiseSource (19);
    auto& transport = rig.useTransport (120.0);
    const auto bar = 96000;
    transport.ppqAt = [bar] (juce::int64 frame)
    {
        const auto looped = frame < 3 * bar ? frame : bar + (frame - 3 * bar) % (2 * bar);
        return (double) looped / rate * 2.0;
    };
    setPattern (rig);
    rig.run (4 * bar);

    const auto loopPoint = 3 * bar;
    const auto step = bar / 16;

    for (int k = 1; k < 4; ++k)
        for (int j = fadeOf (rig); j < step - fadeOf (rig); j += 5)
            ASSERT_EQ (rig.out (loopPoint + k * step + j), rig.in (loopPoint + j)) << "step " << k + 1;
}

TEST (StepSequencer, AStoppedTransportFadesThePlayingStepOut)
{
    ProcessorRig rig (rate, 512);
    rig.source = noiseSource (23);
    auto& transport = rig.useTransport (120.0);
    rig.set (Slot::sequencerOn, 1.0f);

    for (int k = 0; k < numSteps; ++k)
        rig.set (Slot::step1 + k, 2.0f); // CRUSH on every step

    rig.run (20480);
    EXPECT_EQ (changedShare (rig, 1000, 20480), 1.0);
    EXPECT_GE (rig.processor->getPlayingStep(), 0);

    transport.playing = false;
    const auto stoppedAt = rig.now();
    rig.run (8192);
    EXPECT_EQ (rig.passesFrom (stoppedAt, rig.now()), stoppedAt + fadeOf (rig) - 1);
    EXPECT_EQ (rig.processor->getPlayingStep(), -1);
    EXPECT_EQ (rig.processor->getSlotValue (Slot::mode), 0.0f); // the pattern never sets the mode
}

TEST (StepSequencer, WithoutAHostTheOwnClockPlaysThePatternFromWhereItWasSwitchedOn)
{
    ProcessorRig rig (rate, 512);
    rig.source = noiseSource (29);
    rig.set (Slot::ownTempo, 100.0f);
    rig.run (10240);

    setPattern (rig);
    const auto on = rig.now();
    rig.run (2 * 115200);

    // At 100 BPM a sixteenth is 7200 samples, counted from the block the switch came on in.
    for (int k = 1; k < 4; ++k)
        for (int j = fadeOf (rig); j < 7200 - fadeOf (rig); j += 11)
            ASSERT_EQ (rig.out (on + k * 7200 + j), rig.in (on + j)) << k;
}

//==============================================================================
TEST (Crossfades, RestartsKeepTheLevelOfASteadySineAndOfNoise)
{
    // A held STUTTER whose slice is refreshed after every pass restarts every sixteenth. On a
    // sine the two sides of a restart are the same tone at some phase, on noise unrelated: the
    // level must hold through the crossfade in both (equal power would swell by 3 dB on the
    // first, a straight line dip by 3 dB on the second).
    struct Case
    {
        const char* name;
        ProcessorRig::Source source;
        double peakLimit;    // the largest output sample
        double powerLimitDb; // the crossfades' mean power against the rest
    };

    const Case cases[] = {
        { "440 Hz, in phase across a restart", sineSource (440.0, 0.5f), 0.5 * 1.03, 0.3 },
        { "441 Hz, an eighth of a cycle off", sineSource (441.0, 0.5f), 0.5 * 1.03, 0.3 },
        { "447 Hz", sineSource (447.0, 0.5f), 0.5 * 1.03, 0.3 },
        { "noise", noiseSource (31), 10.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (rate, 512);
        rig.source = c.source;
        rig.useTransport (120.0);
        rig.set (Slot::division, 4.0f);
        rig.set (Slot::amount, 0.0f); // a fresh slice after every pass
        rig.run (24000);
        rig.noteOn();
        rig.run (200 * 6000);

        const auto fade = fadeOf (rig);
        double peak = 0.0, fadePower = 0.0, restPower = 0.0;
        std::int64_t fadeCount = 0, restCount = 0;

        for (std::int64_t t = 24000 + 12000; t < rig.now(); ++t)
        {
            const auto intoPass = (t - 24000) % 6000;
            const auto x = (double) rig.out (t);
            peak = std::max (peak, std::abs (x));

            if (intoPass < fade)
            {
                fadePower += x * x;
                ++fadeCount;
            }
            else
            {
                restPower += x * x;
                ++restCount;
            }
        }

        EXPECT_LE (peak, c.peakLimit);
        const auto ratioDb = 10.0 * std::log10 ((fadePower / (double) fadeCount) / (restPower / (double) restCount));
        EXPECT_LE (std::abs (ratioDb), c.powerLimitDb) << ratioDb << " dB";
    }
}

//==============================================================================
TEST (PlayHeads, APlayHeadThatLiesBreaksNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioPlayHead::PositionInfo&, juce::int64 block)> lie;
    };

    const Case cases[] = {
        { "negative position", [] (auto& p, auto)
          { p.setPpqPosition (-3.5); } },
        { "position that is no number", [] (auto& p, auto)
          { p.setPpqPosition (std::nan ("")); } },
        { "tempo 0", [] (auto& p, auto)
          { p.setBpm (0.0); } },
        { "tempo 10000", [] (auto& p, auto)
          { p.setBpm (10000.0); } },
        { "tempo that is no number", [] (auto& p, auto)
          { p.setBpm (std::numeric_limits<double>::infinity()); } },
        { "loop that ends before it starts", [] (auto& p, auto)
          { p.setIsLooping (true); p.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 2.0 }); } },
        { "bar start after the position", [] (auto& p, auto)
          { p.setPpqPositionOfLastBarStart (1.0e6); } },
        { "time signature 0/0", [] (auto& p, auto)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 }); } },
        { "huge position", [] (auto& p, auto)
          { p.setPpqPosition (1.0e300); } },
        { "a jump every block", [] (auto& p, juce::int64 block)
          { p.setPpqPosition ((double) ((block * 7919) % 97) * 0.37); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (rate, 256);
        rig.source = noiseSource (37);
        auto& transport = rig.useTransport (120.0);
        juce::int64 block = 0;
        transport.distort = [&c, &block] (auto& p)
        { c.lie (p, block++); };
        setPattern (rig);
        rig.set (Slot::quantise, 4.0f);
        rig.set (Slot::division, 5.0f);
        rig.noteOn();

        for (int b = 0; b < 400; ++b)
        {
            rig.fillNextInput();
            rig.process();
            ASSERT_EQ (rig.countNonFiniteInBuffer(), 0) << "block " << b;
        }

        // The synced rate may lie above the rate knob's range (a thirty-second at 999 BPM); every
        // value stays a number, and the tempo within the clamp.
        for (int slot = 0; slot < numSlots; ++slot)
            EXPECT_TRUE (std::isfinite (rig.processor->getSlotValue (slot))) << slot;

        EXPECT_LE (rig.processor->hostBpm.load(), 999.0f);
    }
}
