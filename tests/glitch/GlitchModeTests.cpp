#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace signal_testing;
using namespace vexatone;

namespace
{
/** A source that cycles through fixed values on both channels. */
ProcessorRig::Source cycling (std::vector<float> values)
{
    return [values] (std::int64_t t, int)
    { return values[(size_t) (t % (std::int64_t) values.size())]; };
}

ProcessorRig::Source constant (float value)
{
    return [value] (std::int64_t, int)
    { return value; };
}

/** An event fades in from the input over this many samples, and out to it over as many after
    its end, while its mode keeps running. */
long fadeOf (const ProcessorRig& rig)
{
    return rig.processor->getGlitchEngine().getFadeFrames();
}
} // namespace

//==============================================================================
TEST (GlitchTriggers, NoEventStartsWithoutATriggerAtDefaultSlots)
{
    for (int mode = 0; mode <= 5; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        ProcessorRig rig;
        rig.source = [] (std::int64_t t, int)
        { return 0.5f * std::sin (0.01f * (float) t); };
        rig.set (Slot::mode, (float) mode);
        rig.set (Slot::amount, 1.0f);
        rig.set (Slot::rate, 10.0f);
        rig.run (3 * 44100);

        EXPECT_EQ (rig.firstChange (0, rig.now()), rig.now());
    }
}

TEST (GlitchTriggers, AutoTriggerNeedsEnableOnBlockOffAndSomeAmount)
{
    struct Case
    {
        float enable, block, amount;
        bool expectEvents;
    };

    const Case cases[] {
        { 1.0f, 0.0f, 1.0f, true },
        { 0.0f, 0.0f, 1.0f, false },
        { 1.0f, 1.0f, 1.0f, false },
        { 1.0f, 0.0f, 0.0f, false },
        { 0.5f, 0.0f, 1.0f, false }, // switches count as on only above one half
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "enable " << c.enable << ", block " << c.block << ", amount " << c.amount);
        ProcessorRig rig;
        rig.set (Slot::rate, 10.0f);
        rig.set (Slot::amount, c.amount);
        rig.set (Slot::autoTriggerEnable, c.enable);
        rig.set (Slot::autoTriggerBlock, c.block);
        rig.run (2 * 44100);

        // At 10 Hz and amount 1 about ten events start per idle second.
        EXPECT_EQ (rig.firstChange (0, rig.now()) < rig.now(), c.expectEvents);
    }
}

//==============================================================================
TEST (GlitchCrush, QuantisesToFewLevelsThenSaturates)
{
    const std::vector<float> inputs { 0.0f, 0.01f, 1.0f / 64.0f, -1.0f / 64.0f, 0.3f, -0.3f, 0.77f, 0.99f, 1.0f, -1.0f, 0.24f, 0.26f };

    struct Case
    {
        float amount;
        double levels, drive;
    };

    // Q = 2^max(1 + 4 (1 - A), 1), D = 1 + 5 A; at amount 0 this is 0.5 tanh(round(32 x) / 32).
    const Case cases[] { { 0.0f, 32.0, 1.0 }, { 0.5f, 8.0, 3.5 }, { 1.0f, 2.0, 6.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount);
        ProcessorRig rig;
        rig.set (Slot::noteHold, 0.0f); // the timed events of notes
        rig.source = cycling (inputs);
        rig.set (Slot::mode, 1.0f);
        rig.set (Slot::rate, 1.0f);
        rig.set (Slot::amount, c.amount);
        rig.run (rig.blockSize);

        rig.noteOn();
        const auto t0 = rig.now();
        rig.run (13230 + rig.blockSize); // one whole event at 1 Hz, and its fade out

        for (auto t = t0 + fadeOf (rig); t < t0 + 13230; ++t)
        {
            const auto x = (double) rig.in (t);
            const auto expected = std::tanh (c.drive * std::round (c.levels * x) / c.levels) * 0.5 / std::sqrt (c.drive);
            ASSERT_NEAR (rig.out (t), expected, 1.0e-6) << "input " << x;
            ASSERT_LT (std::abs (rig.out (t)), 0.5f);
        }

        // The fade out ends the event; an input of 0 comes out unchanged, so the last changed
        // sample may sit one from there.
        EXPECT_NEAR ((double) rig.passesFrom (t0, rig.now()), (double) (t0 + 13230 + fadeOf (rig) - 1), 1.0);
    }
}

//==============================================================================
TEST (GlitchScatter, GainStepsClampWhilePolarityFlipsKeepTheMagnitude)
{
    // At 10 Hz and amount 1: a gain step every 2 samples with a gain of 1 to 6, and a flip chance
    // of 1.5, so every sample flips. The event lasts 40 ms.
    ProcessorRig rig;
    rig.set (Slot::noteHold, 0.0f); // the timed events of notes
    rig.source = constant (0.5f);
    rig.set (Slot::mode, 5.0f);
    rig.set (Slot::rate, 10.0f);
    rig.set (Slot::amount, 1.0f);
    rig.run (rig.blockSize);

    rig.noteOn();
    const auto t0 = rig.now();
    rig.run (4 * rig.blockSize);

    const long eventLength = 1764;
    auto reachedFullScale = false;

    for (long k = fadeOf (rig); k < eventLength; ++k)
    {
        const auto y = rig.out (t0 + k);
        ASSERT_LT (y, 0.0f) << "not flipped at " << k;
        ASSERT_LE (std::abs (y), 1.0f) << "at " << k;

        // The counter starts at zero in a fresh processor: steps fall on the odd event samples.
        if (k % 2 == 0)
            ASSERT_EQ (y, -0.5f) << "at " << k;
        else
            ASSERT_GE (std::abs (y), 0.5f) << "at " << k;

        reachedFullScale = reachedFullScale || y == -1.0f;
    }

    EXPECT_TRUE (reachedFullScale);
    EXPECT_EQ (rig.passesFrom (t0, rig.now()), t0 + eventLength + fadeOf (rig) - 1);
}

TEST (GlitchScatter, GainStepsRunOnOneGridAcrossEvents)
{
    // At 1 Hz a step comes every 20 event samples. The first 40 ms event (1764 samples) and its
    // fade out, in which the mode runs on (132 samples), leave the counter at 1896 = 94 * 20 + 16,
    // so the next event's steps come 16 samples earlier on its clock: at event samples 3, 23,
    // 43, ... instead of 19, 39, 59, ...
    ProcessorRig rig;
    rig.set (Slot::noteHold, 0.0f); // the timed events of notes
    rig.source = constant (0.1f);
    rig.set (Slot::mode, 5.0f);
    rig.set (Slot::rate, 1.0f);
    rig.set (Slot::amount, 1.0f);
    rig.run (rig.blockSize);

    auto expectStepsAt = [&] (std::int64_t t0, long firstStep)
    {
        for (long k = fadeOf (rig); k < 1764; ++k)
        {
            const auto stepped = std::abs (rig.out (t0 + k)) != 0.1f;
            ASSERT_EQ (stepped, k % 20 == firstStep) << "at event sample " << k;
        }
    };

    rig.noteOn();
    const auto t0 = rig.now();
    rig.run (7 * rig.blockSize + 100);
    expectStepsAt (t0, 19);

    rig.noteOn();
    const auto t1 = rig.now();
    rig.run (4 * rig.blockSize);
    ASSERT_EQ (fadeOf (rig), 132);
    expectStepsAt (t1, 3);
}

//==============================================================================
TEST (GlitchStretcher, RecordsOnePointTwoSecondsThenReplaysSlowedWhileHeld)
{
    const long tapeLength = 52920; // 1.2 s at 44.1 kHz

    struct Case
    {
        float rateHz;
        double speed; // rate / 10 * 0.95 + 0.05
    };

    for (const auto& c : { Case { 1.0f, 0.145 }, Case { 0.1f, 0.0595 }, Case { 10.0f, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rateHz);
        ProcessorRig rig;
        rig.set (Slot::mode, 4.0f);
        rig.set (Slot::rate, c.rateHz);
        rig.run (rig.blockSize);

        rig.latchModeButton();
        const auto t0 = rig.now();
        rig.run (tapeLength + 30000);

        EXPECT_EQ (rig.firstChange (t0, rig.now()), t0 + tapeLength);
        EXPECT_EQ (rig.processor->getGlitchEngine().getTapeLength(), tapeLength);

        // The replay crossfades in from the live signal.
        for (long m = fadeOf (rig); m < 30000; ++m)
            ASSERT_NEAR ((double) rig.sourceOf (t0 + tapeLength + m), (double) t0 + (double) m * c.speed, 2.0) << "at replay sample " << m;
    }
}

TEST (GlitchStretcher, UnheldEventEndsWhileStillRecording)
{
    ProcessorRig rig;
    rig.set (Slot::noteHold, 0.0f); // the timed events of notes
    rig.set (Slot::mode, 4.0f);
    rig.set (Slot::rate, 1.0f);
    rig.run (rig.blockSize);

    rig.noteOn();
    const auto t0 = rig.now();
    rig.run (2 * 44100);

    EXPECT_EQ (rig.firstChange (t0, rig.now()), rig.now());
    EXPECT_FALSE (rig.processor->getGlitchEngine().isEventActive());
    EXPECT_FALSE (rig.processor->getGlitchEngine().isTapeRecorded());
}

//==============================================================================
TEST (GlitchModes, ModeChangeAppliesFromTheNextBlockAndKeepsThatModesState)
{
    // GATER at 1 Hz, amount 1: the gate phase rises by 6 / 44100 per sample and the gate closes
    // (gain 0) once it reaches one half, after 3675 samples spent in GATER. A stretch of CRUSH
    // in between must neither open a new gate cycle nor lose the one in progress.
    ProcessorRig rig;
    rig.source = constant (0.25f);
    rig.set (Slot::mode, 3.0f);
    rig.set (Slot::rate, 1.0f);
    rig.set (Slot::amount, 1.0f);
    rig.run (rig.blockSize);

    rig.latchModeButton();
    const auto t0 = rig.now();
    rig.run (4 * rig.blockSize);

    rig.set (Slot::mode, 1.0f);
    const auto t1 = rig.now();
    rig.run (3 * rig.blockSize);

    rig.set (Slot::mode, 3.0f);
    const auto t2 = rig.now();
    rig.run (8 * rig.blockSize);

    const auto crushed = (float) (std::tanh (6.0 * std::round (2.0 * 0.25) / 2.0) * 0.5 / std::sqrt (6.0));

    for (auto t = t1; t < t2; ++t)
        ASSERT_NEAR (rig.out (t), crushed, 1.0e-6) << "at " << t - t1 << " into CRUSH";

    std::int64_t gaterSamples = t1 - t0;
    auto t = t2;
    while (t < rig.now() && rig.out (t) == 0.25f)
        ++t, ++gaterSamples;

    ASSERT_LT (t, rig.now());
    EXPECT_NEAR ((double) gaterSamples, 3675.0, 1.0);
    EXPECT_EQ (rig.out (t), 0.0f);

    for (auto u = t0; u < t1; ++u)
        ASSERT_EQ (rig.out (u), 0.25f);
}

TEST (GlitchModes, ModeIsReadOncePerBlock)
{
    // Another thread flips the mode between CRUSH and GATER (gate open, amount 0) as fast as it
    // can while blocks run; each block must come out wholly in one mode or the other.
    ProcessorRig rig (44100.0, 4096);
    rig.source = constant (0.25f);
    rig.set (Slot::rate, 1.0f);
    rig.set (Slot::mode, 3.0f);
    rig.latchModeButton();

    const auto crushed = (float) (0.5 * std::tanh (std::round (32.0 * 0.25) / 32.0));
    std::atomic<bool> stop { false };

    std::thread writer ([&]
                        {
        for (int i = 0; ! stop.load(); ++i)
            rig.processor->setSlotValue (Slot::mode, (i & 1) != 0 ? 1.0f : 3.0f); });

    rig.run (40 * 4096);
    stop = true;
    writer.join();

    // The first block holds the event's fade in.
    for (std::int64_t block = 1; block < 40; ++block)
    {
        const auto first = rig.out (block * 4096);
        ASSERT_TRUE (first == 0.25f || std::abs (first - crushed) < 1.0e-6f) << "block " << block;

        for (std::int64_t i = 1; i < 4096; ++i)
            ASSERT_EQ (rig.out (block * 4096 + i), first) << "block " << block << ", sample " << i;
    }
}
