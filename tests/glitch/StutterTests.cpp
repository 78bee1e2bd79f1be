#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace signal_testing;
using namespace vexatone;

// The rig feeds a ramp, so every output sample names the input sample it replays. A STUTTER
// slice captured at the event's first sample t0 holds the inputs t0 - U + 1 .. t0, so its first
// pass plays x[t - U + 1]: one jump back in time by the slice length. A refresh happens at the
// last sample of a pass, after its read, so a refreshed slice ends with that sample and plays one
// sample later than a fresh one. An event fades in from the input and out to it, and every pass
// crossfades in from where the last one would have gone on, each over the engine's fade: the
// replay is exact outside those fades.

namespace
{
/** Samples a timed event lasts at the given rate: 0.45 to 0.75 of a period, 8 ms to 0.3 s. */
struct EventBounds
{
    long shortest, longest;
};

EventBounds eventBounds (double sampleRate, double rateHz)
{
    auto length = [&] (double fraction)
    {
        const auto p = sampleRate / std::max (rateHz, 0.1) * fraction;
        return p < 0.008 * sampleRate ? 0.008 * sampleRate : std::min (p, 0.3 * sampleRate);
    };

    // One sample more at the top: 0.3 s is not exact in float.
    return { (long) std::floor (length (0.45)), (long) std::ceil (length (0.75)) + 1 };
}

/** The fade's length in samples. */
long fadeOf (const ProcessorRig& rig)
{
    return rig.processor->getGlitchEngine().getFadeFrames();
}

/** Runs the rig long enough that the history holds more than the longest slice. */
void fillHistory (ProcessorRig& rig)
{
    while (rig.now() < GlitchEngine::historySize)
        rig.run (rig.blockSize);
}
} // namespace

//==============================================================================
TEST (Stutter, SliceIsOneRatePeriodClampedTo1024And32768)
{
    struct Case
    {
        double sampleRate;
        float rateHz;
        long sliceLength;
    };

    const Case cases[] {
        { 44100.0, 10.0f, 4410 },
        { 48000.0, 10.0f, 4800 },
        { 44100.0, 2.0f, 22050 },
        { 44100.0, 1.0f, 32768 }, // 44100 clamped
        { 44100.0, 0.1f, 32768 }, // below 0.5 Hz the period is taken at 0.5 Hz, then clamped
        { 8000.0, 10.0f, 1024 },  // 800 clamped up
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, rate " << c.rateHz);
        ProcessorRig rig (c.sampleRate);
        rig.set (Slot::rate, c.rateHz);
        fillHistory (rig);

        rig.noteOn();
        const auto t0 = rig.now();
        const auto bounds = eventBounds (c.sampleRate, c.rateHz);
        rig.run (bounds.shortest);

        EXPECT_EQ (rig.processor->getGlitchEngine().getSliceLength(), c.sliceLength);

        for (auto t = t0 + fadeOf (rig); t < t0 + bounds.shortest; ++t)
            ASSERT_EQ (rig.sourceOf (t), t - c.sliceLength + 1) << "at event sample " << t - t0;
    }
}

TEST (Stutter, UnheldEventEndsBeforeItsFirstPassCompletes)
{
    struct Case
    {
        double sampleRate;
        float rateHz;
    };

    const Case cases[] { { 44100.0, 10.0f }, { 44100.0, 4.0f }, { 44100.0, 1.0f }, { 48000.0, 10.0f }, { 48000.0, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, rate " << c.rateHz);
        ProcessorRig rig (c.sampleRate);
        rig.set (Slot::noteHold, 0.0f); // the timed events of notes
        rig.set (Slot::rate, c.rateHz);
        fillHistory (rig);

        rig.noteOn();
        const auto t0 = rig.now();
        const long slice = std::clamp ((long) (c.sampleRate / std::max (c.rateHz, 0.5f)), 1024L, 32768L);
        rig.run (slice + 2 * rig.blockSize);

        const auto end = rig.passesFrom (t0, rig.now());
        const auto bounds = eventBounds (c.sampleRate, c.rateHz);

        // The fade out reads on past the event's end.
        EXPECT_GE (end - t0, bounds.shortest + fadeOf (rig) - 1);
        EXPECT_LE (end - t0, bounds.longest + fadeOf (rig) - 1);
        EXPECT_LT (end - t0, slice);
        EXPECT_FALSE (rig.processor->getGlitchEngine().isEventActive());

        for (auto t = t0 + fadeOf (rig); t < end - fadeOf (rig); ++t)
            ASSERT_EQ (rig.sourceOf (t), t - slice + 1) << "at event sample " << t - t0;
    }
}

TEST (Stutter, ReversePlaysTheSliceFromItsNewestSampleBackwards)
{
    ProcessorRig rig;
    rig.set (Slot::rate, 10.0f);
    rig.set (Slot::reverse, 1.0f);
    rig.source = [] (std::int64_t t, int channel)
    { return channel == 0 ? rampValue (t) : -rampValue (t); };
    fillHistory (rig);

    rig.noteOn();
    const auto t0 = rig.now();
    const auto bounds = eventBounds (44100.0, 10.0);
    rig.run (bounds.shortest);

    for (std::int64_t k = fadeOf (rig); k < bounds.shortest; ++k)
    {
        ASSERT_EQ (rig.sourceOf (t0 + k, 0), t0 - k) << "at event sample " << k;
        ASSERT_EQ (rig.out (t0 + k, 1), -rig.out (t0 + k, 0));
    }
}

TEST (Stutter, NoteDuringAnEventRestartsItWithANewLengthAndAFreshSlice)
{
    // Timed: at 1 Hz every event lasts exactly 0.3 s (13230 samples), so the end moves with the
    // second note.
    {
        ProcessorRig rig;
        rig.set (Slot::noteHold, 0.0f); // the timed events of notes
        rig.set (Slot::rate, 1.0f);
        fillHistory (rig);

        rig.noteOn();
        const auto t0 = rig.now();
        rig.run (20 * rig.blockSize);
        rig.noteOn();
        const auto t1 = rig.now();
        rig.run (13230 + 4 * rig.blockSize);

        EXPECT_NEAR ((double) rig.passesFrom (t0, rig.now()), (double) (t1 + 13230 + fadeOf (rig) - 1), 1.0);
        EXPECT_EQ (rig.sourceOf (t1 + fadeOf (rig)), t1 + fadeOf (rig) - 32768 + 1);
    }

    // Held at amount 1, the second pass of a slice replays it (x[t - 2U + 1]); a note in that pass
    // captures afresh, back to x[t - U + 1].
    {
        ProcessorRig rig;
        rig.set (Slot::rate, 10.0f);
        rig.set (Slot::amount, 1.0f);
        fillHistory (rig);

        const long u = 4410;
        rig.latchModeButton();
        const auto t0 = rig.now();
        rig.run (u + 4 * rig.blockSize);
        const auto t1 = rig.now();
        ASSERT_EQ (rig.sourceOf (t1 - 1), t1 - 1 - 2 * u + 1);

        rig.noteOn();
        rig.run (u);

        EXPECT_GT (t1, t0 + u);
        for (auto t = t1 + fadeOf (rig); t < t1 + u; ++t)
            ASSERT_EQ (rig.sourceOf (t), t - u + 1) << "at " << t - t1 << " after the second note";
    }
}

TEST (Stutter, HeldSliceIsCapturedAgainAfterOneToEightPasses)
{
    struct Case
    {
        float amount;
        int passes;
    };

    const Case cases[] { { 0.0f, 1 }, { 0.3f, 3 }, { 0.5f, 4 }, { 1.0f, 8 } };
    const long u = 4410;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount);
        ProcessorRig rig;
        rig.set (Slot::rate, 10.0f);
        rig.set (Slot::amount, c.amount);
        fillHistory (rig);

        rig.latchModeButton();
        const auto t0 = rig.now();
        rig.run (16 * u);

        for (long k = fadeOf (rig); k < 16 * u; ++k)
        {
            if (k % u < fadeOf (rig))
                continue;

            // Slice s is played `passes` times; after the first it is captured at the last sample
            // of the pass before.
            const long s = (k / u) / c.passes;
            const long newest = s == 0 ? t0 : t0 + s * c.passes * u - 1;
            ASSERT_EQ (rig.sourceOf (t0 + k), newest - u + 1 + k % u) << "at event sample " << k;
        }
    }
}

TEST (Stutter, FreezeStartsAndEndsAtBlockBoundariesAndLoopsOneSlice)
{
    const long u = 32768;
    ProcessorRig rig (44100.0, 441); // blocks that do not divide the slice
    rig.set (Slot::rate, 1.0f);
    rig.set (Slot::amount, 1.0f);
    fillHistory (rig);

    rig.set (Slot::freeze, 1.0f);
    const auto t0 = rig.now();
    rig.run (3 * u + 1000);

    EXPECT_EQ (rig.firstChange (0, t0 + 1), t0);

    // Under freeze the same slice loops for ever, whatever the amount.
    for (long k = fadeOf (rig); k < 3 * u + 1000; ++k)
    {
        if (k % u < fadeOf (rig))
            continue;

        ASSERT_EQ (rig.sourceOf (t0 + k), t0 - u + 1 + k % u) << "at event sample " << k;
    }

    rig.set (Slot::freeze, 0.0f);
    const auto t1 = rig.now();
    rig.run (4 * rig.blockSize);

    EXPECT_EQ (rig.passesFrom (t0, rig.now()), t1 + fadeOf (rig) - 1);
    EXPECT_FALSE (rig.processor->getGlitchEngine().isEventActive());
}

TEST (Stutter, LatchedButtonKeepsTheEventAliveAndReleaseEndsALongOne)
{
    const long u = 4410;
    ProcessorRig rig;
    rig.set (Slot::rate, 10.0f);
    fillHistory (rig);

    rig.latchModeButton();
    const auto t0 = rig.now();
    rig.run (5 * 44100);

    // Five seconds at 10 Hz is many event lengths: the event is re-armed, never ended, and at
    // amount 0 each pass replays the slice just heard.
    for (auto t = t0 + fadeOf (rig); t < rig.now(); ++t)
    {
        if ((t - t0) % u < fadeOf (rig))
            continue;

        ASSERT_EQ (rig.sourceOf (t), t - u + (t - t0 < u ? 1 : 0)) << "at event sample " << t - t0;
    }

    rig.releaseModeButton();
    const auto t1 = rig.now();
    rig.run (2 * rig.blockSize);

    EXPECT_EQ (rig.passesFrom (t0, rig.now()), t1 + fadeOf (rig) - 1);
    EXPECT_FALSE (rig.processor->getGlitchEngine().isEventActive());
}

TEST (Stutter, ReleaseWithLessThanASecondLeftLetsTheEventRunOut)
{
    ProcessorRig rig;
    rig.set (Slot::rate, 10.0f);
    fillHistory (rig);

    rig.latchModeButton();
    const auto t0 = rig.now();
    rig.run (rig.blockSize);
    rig.releaseModeButton();
    rig.run (8 * rig.blockSize);

    const auto end = rig.passesFrom (t0, rig.now());
    const auto bounds = eventBounds (44100.0, 10.0);
    EXPECT_GE (end - t0, bounds.shortest + fadeOf (rig) - 1);
    EXPECT_LE (end - t0, bounds.longest + fadeOf (rig) - 1);
}

TEST (GlitchEngineRuns, RunsGiveTheSampleBySampleOutput)
{
    // A run idles by recording and replays a steady STUTTER pass a stretch at a time; against an
    // engine stepped a sample at a time, the output and the state it reports must be the same,
    // through triggers, the latch going on and off, freeze, reverse, rate changes and auto-triggers.
    struct Case
    {
        const char* name;
        int mode;
        float rate, amount;
        bool reverse, freeze, autoEnable;
        int runLength;
    };

    const Case cases[] {
        { "stutter", GlitchEngine::stutter, 4.0f, 0.5f, false, false, false, 256 },
        { "reverse stutter, short runs", GlitchEngine::stutter, 9.0f, 1.0f, true, false, false, 37 },
        { "frozen stutter", GlitchEngine::stutter, 0.5f, 0.2f, false, true, false, 256 },
        { "stutter, auto-triggered", GlitchEngine::stutter, 6.0f, 0.8f, false, false, true, 100 },
        { "stretcher", GlitchEngine::stretcher, 2.0f, 0.5f, false, false, false, 256 },
        { "scatter, auto-triggered", GlitchEngine::scatter, 7.0f, 0.9f, false, false, true, 64 },
    };

    for (const auto& c : cases)
    {
        auto runs = std::make_unique<GlitchEngine>();
        auto steps = std::make_unique<GlitchEngine>();
        runs->prepare (48000.0);
        steps->prepare (48000.0);
        juce::Random runRandom (11), stepRandom (11), noise (4);
        std::atomic<bool> engaged { false };

        GlitchEngine::BlockSettings settings;
        settings.sampleRate = 48000.0f;
        settings.mode = c.mode;
        settings.rate = c.rate;
        settings.amount = c.amount;
        settings.reverse = c.reverse;
        settings.autoEnable = c.autoEnable;

        std::vector<float> left (4096), right (4096), stepLeft (4096), stepRight (4096);

        for (int block = 0; block < 120; ++block)
        {
            // Every few blocks something changes: a trigger, the latch, freeze, the rate.
            const auto triggered = block % 7 == 3;
            engaged = block >= 30 && block < 70;
            settings.freeze = c.freeze && block >= 80 && block < 100;
            settings.rate = block >= 50 && block < 60 ? c.rate * 2.0f : c.rate;

            runs->blockStart (settings, triggered, runRandom);
            steps->blockStart (settings, triggered, stepRandom);

            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = stepLeft[i] = noise.nextFloat() - 0.5f;
                right[i] = stepRight[i] = 0.5f * (float) std::sin (0.003 * (double) (block * 4096 + (int) i));
            }

            for (int done = 0; done < (int) left.size(); done += c.runLength)
            {
                const auto n = std::min (c.runLength, (int) left.size() - done);
                runs->process (left.data() + done, right.data() + done, n, engaged, runRandom);
            }

            for (size_t i = 0; i < left.size(); ++i)
                steps->processSample (stepLeft[i], stepRight[i], engaged.load(), stepRandom);

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (left[i], stepLeft[i]) << c.name << ", block " << block << ", sample " << i;
                ASSERT_EQ (right[i], stepRight[i]) << c.name << ", block " << block << ", sample " << i;
            }

            ASSERT_EQ (runs->isEventActive(), steps->isEventActive()) << c.name << ", block " << block;
            ASSERT_EQ (runs->getEventRemaining(), steps->getEventRemaining()) << c.name << ", block " << block;
            ASSERT_EQ (runs->getSliceRepeatCount(), steps->getSliceRepeatCount()) << c.name << ", block " << block;
        }
    }
}
