#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace signal_testing;
using namespace vexatone;

namespace
{
/** The same sine on both channels, as a sustained note in a session. (The chain at its defaults
    passes it bit for bit: with no side signal the spatial bands have nothing to filter.) */
ProcessorRig::Source sineSource (double frequencyHz, double sampleRate, float amplitude)
{
    return [=] (std::int64_t t, int)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) t / sampleRate);
    };
}

/** The largest step of that sine: its slope at a zero crossing, over one sample. */
float sineLargestStep (double frequencyHz, double sampleRate, float amplitude)
{
    return amplitude * (float) (juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
}
} // namespace

//==============================================================================
TEST (EventTiming, NoteStartsTheEventAtItsOwnSampleWhateverTheBlockSize)
{
    struct Case
    {
        int mode, blockSize, offset;
    };

    // STUTTER replays other samples, CRUSH reshapes this one: both change the very first sample.
    const Case cases[] {
        { 0, 64, 0 },
        { 0, 64, 37 },
        { 0, 64, 63 },
        { 0, 500, 1 },
        { 0, 500, 321 },
        { 0, 2048, 5 },
        { 0, 2048, 2047 },
        { 1, 512, 300 },
        { 1, 2048, 1234 },
        { 4, 2048, 999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", block " << c.blockSize << ", offset " << c.offset);
        ProcessorRig rig (48000.0, c.blockSize);
        rig.source = sineSource (220.0, rig.sampleRate, 0.5f);
        rig.set (Slot::mode, (float) c.mode);
        rig.set (Slot::rate, 4.0f);
        // More input than a 12000-sample slice, so the event replays it instead of recording on.
        rig.run ((12000 / c.blockSize + 2) * c.blockSize);

        const auto blockStart = rig.now();
        rig.noteOn (100, c.offset);
        rig.run (c.blockSize);

        if (c.mode == 4)
        {
            // STRETCHER passes the signal while it records: the event shows in the engine only.
            EXPECT_TRUE (rig.processor->getGlitchEngine().isEventActive());
            EXPECT_EQ (rig.firstChange (blockStart, rig.now()), rig.now());
            continue;
        }

        EXPECT_EQ (rig.firstChange (blockStart, rig.now()), blockStart + c.offset);
    }
}

TEST (EventTiming, SeveralNotesInOneBlockEachRestartTheEventAtTheirSample)
{
    ProcessorRig rig (48000.0, 2048);
    rig.set (Slot::rate, 10.0f); // 4800-sample slices
    rig.run (40 * 2048);

    // Ramp input: a STUTTER slice replays the input from one slice length before its start.
    rig.noteOn (100, 100);
    rig.noteOn (100, 1500);
    const auto start = rig.now();
    rig.run (2048);

    const auto fade = rig.processor->getGlitchEngine().getFadeFrames();
    const auto sliceLength = rig.processor->getGlitchEngine().getSliceLength();
    ASSERT_EQ (sliceLength, 4800);

    // After each start's fade the output is the input one slice earlier, counted from that start.
    for (const auto noteAt : { 100, 1500 })
    {
        const auto t = start + noteAt + fade + 10;
        EXPECT_EQ (rig.sourceOf (t), t - sliceLength + 1) << "note at " << noteAt;
    }

    EXPECT_EQ (rig.firstChange (start, rig.now()), start + 100);
}

//==============================================================================
TEST (EventEdges, StutterStaysWithinASmallMultipleOfTheSinesOwnStep)
{
    // Held events repeat their slice many times (amount 1: eight passes per slice, then a fresh
    // one); the release ends the event; then short notes start and end events of their own.
    for (const auto reverse : { false, true })
    {
        for (const auto amount : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << (reverse ? "reverse" : "forward") << ", amount " << amount);
            ProcessorRig rig (48000.0, 512);
            rig.source = sineSource (330.0, rig.sampleRate, 0.8f);
            rig.set (Slot::rate, 7.0f);
            rig.set (Slot::amount, amount);
            rig.set (Slot::reverse, reverse ? 1.0f : 0.0f);
            rig.run (48000);

            const auto from = rig.now();
            rig.latchModeButton();
            rig.run (96000);
            rig.releaseModeButton();
            rig.run (4800);

            for (int note = 0; note < 6; ++note)
            {
                rig.noteOn (100, 37 * note);
                rig.run (12000);
            }

            // Slices of 6857 samples: many passes and refreshes in two seconds.
            EXPECT_EQ (rig.processor->getGlitchEngine().getSliceLength(), 6857);

            const auto limit = 3.0f * sineLargestStep (330.0, rig.sampleRate, 0.8f);
            EXPECT_LE (rig.largestStep (from, rig.now()), limit);
        }
    }
}

TEST (EventEdges, EveryModeFadesInAndOutOfTheDrySignal)
{
    // The modes that change the signal from their first sample (GATER and SCATTER step on purpose
    // inside an event, STRETCHER passes the signal while it records).
    for (const auto mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        ProcessorRig rig (48000.0, 256);
        rig.set (Slot::noteHold, 0.0f); // the timed events of notes
        rig.source = sineSource (150.0, rig.sampleRate, 0.9f);
        rig.set (Slot::mode, (float) mode);
        rig.set (Slot::amount, 0.8f);
        rig.set (Slot::rate, 2.0f);
        rig.run (48000);

        const auto start = rig.now();
        rig.noteOn (100, 77);
        rig.run (48000);

        const auto fade = rig.processor->getGlitchEngine().getFadeFrames();
        const auto end = rig.passesFrom (start, rig.now());
        ASSERT_GT (end, start + 77 + fade);
        ASSERT_LT (end, rig.now());

        // Within a fade the output moves by no more than the mode's own steps inside the event
        // (CRUSH quantises on purpose), the input's, and the distance between the two (at most
        // 1.8 here) spread over the fade.
        const auto inside = rig.largestStep (start + 77 + fade, end - fade - 1);
        const auto limit = inside + sineLargestStep (150.0, rig.sampleRate, 0.9f) + 1.8f / (float) fade;
        EXPECT_LE (rig.largestStep (start + 77, start + 77 + fade), limit) << "fade-in";
        EXPECT_LE (rig.largestStep (end - fade, end + 2), limit) << "fade-out";
    }
}

TEST (EventEdges, FadeLastsTheSameTimeAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ProcessorRig rig (rate);
        EXPECT_NEAR (rig.processor->getGlitchEngine().getFadeFrames() / rate, GlitchEngine::fadeSeconds, 0.5 / rate) << rate;
    }
}

//==============================================================================
TEST (GlitchStretcher, RecordsOnePointTwoSecondsAtEveryRate)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        ProcessorRig rig (rate, 1024);
        rig.set (Slot::mode, 4.0f);
        rig.set (Slot::rate, 10.0f); // replay at the recorded speed
        rig.run (1024);

        rig.latchModeButton();
        const auto t0 = rig.now();
        const auto tapeLength = std::lround (rate * 1.2);
        rig.run (tapeLength + 2 * (std::int64_t) rate / 10);

        EXPECT_EQ (rig.processor->getGlitchEngine().getTapeLength(), tapeLength);
        EXPECT_EQ (rig.firstChange (t0, rig.now()), t0 + tapeLength);

        // After the crossfade into the replay, the tape plays what came in 1.2 s earlier.
        const auto fade = rig.processor->getGlitchEngine().getFadeFrames();

        for (long m = fade; m < fade + 1000; ++m)
            ASSERT_EQ (rig.sourceOf (t0 + tapeLength + m), t0 + m) << "at replay sample " << m;
    }
}
