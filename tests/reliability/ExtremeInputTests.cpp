// Inputs at the edges of what a float holds, from the host's buffer and from a dropped file, with
// every stateful stage engaged. Non-finite samples are taken as silence on the way in, so the
// output stays finite from the next block on; huge finite ones must not leave a NaN or an
// infinity behind in any stage's memory, so the output is finite again once they stop.
//
// Unbounded, a sample near the float limit (a broken plug-in upstream, a damaged float WAV, whose
// random bits are often huge) overflows in the pitch shifter, the grain delay or the meta filter,
// and the NaN that follows stays in the filters' state and the delay's feedback for good; so
// processBlock bounds its input far above real signals.

#include "common/Scenarios.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::ProcessorRig;
namespace Slot = vexatone::Slot;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Every stage engaged and a glitch event in the given mode: latched, or one event (a latched
    mode would replay its slice for as long as it is held). The input afterwards is a quiet sine. */
std::unique_ptr<ProcessorRig> makeEngagedRig (int mode, bool latched)
{
    auto rig = std::make_unique<ProcessorRig> (rate, blockSize);
    testing_support::engageEveryStage (*rig);
    rig->automate (Slot::mode, (float) mode);
    rig->automate (Slot::amount, 1.0f);

    if (latched)
        rig->latchModeButton();
    else
        rig->processor->triggerPending = true;

    rig->source = [] (std::int64_t t, int)
    { return 0.2f * std::sin ((float) t * 0.03f); };
    return rig;
}

/** Plays seconds of the sine; true when the output of the last `checkedSeconds` is all finite. */
bool finiteInTheEnd (ProcessorRig& rig, double seconds, double checkedSeconds)
{
    const auto numBlocks = (int) (seconds * rate) / blockSize;
    const auto uncheckedBlocks = numBlocks - (int) (checkedSeconds * rate) / blockSize;
    rig.playCountingNonFinite (juce::jmax (0, uncheckedBlocks));
    return rig.playCountingNonFinite (numBlocks - juce::jmax (0, uncheckedBlocks)) == 0;
}
} // namespace

TEST (ExtremeInput, NeitherNonFiniteNorHugeSamplesLeaveAnythingStuckInAnyStage)
{
    struct Case
    {
        float sample;
        int mode;
        bool latched;
        /** A block of a square wave at the sample, or two single samples in a quiet block. */
        bool squareWave;
        /** How long after the burst the output is checked, and for how long at its end. */
        double seconds, checkedSeconds;
    };

    std::vector<Case> cases;

    // A burst of NaN or infinity from upstream: finite from the very next block on.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
        cases.push_back ({ bad, 0, true, false, 200.0 * blockSize / rate, 200.0 * blockSize / rate });

    // Huge finite samples may overflow on their way through (the input was at the float limit),
    // but once the rings that hold them (history, delay lines: up to 11 s) have moved on, every
    // stage must be back to numbers: a NaN kept in a filter's state would stay for ever.
    for (int mode = 0; mode < 6; ++mode)
        for (const auto extreme : { std::numeric_limits<float>::max(), 1.0e30f, 1.0e20f })
            cases.push_back ({ extreme, mode, false, true, 15.0, 1.0 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + ", sample " + std::to_string (c.sample));
        auto rig = makeEngagedRig (c.mode, c.latched);

        if (c.squareWave)
        {
            // One block of a square wave at the extreme, as a broken upstream plug-in might send.
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    rig->buffer.setSample (ch, i, (i / 8) % 2 == 0 ? c.sample : -c.sample);
        }
        else
        {
            rig->fill (0.2f);
            rig->buffer.setSample (0, 17, c.sample);
            rig->buffer.setSample (1, 90, c.sample);
        }

        rig->process();
        EXPECT_TRUE (finiteInTheEnd (*rig, c.seconds, c.checkedSeconds));
    }
}

TEST (ExtremeInput, ExtremeSamplesInADroppedFileLeaveNothingStuck)
{
    const auto folder = juce::File::createTempFile ("vexatone-extreme");
    ASSERT_TRUE (folder.createDirectory());

    // A float WAV that starts with a square wave at the float limit, then every other extreme a
    // float can hold, then 20 s of silence: the loop plays the extremes once, and the silence
    // long enough for every ring to move on.
    const float others[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() };
    juce::AudioBuffer<float> audio (2, (int) rate * 20);
    audio.clear();

    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, i < 256 ? ((i / 8) % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max() : others[(size_t) (i + ch) % std::size (others)]);

    const auto file = folder.getChildFile ("extremes.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    for (int mode = 0; mode < 6; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        auto rig = makeEngagedRig (mode, false);
        ASSERT_EQ (rig->processor->loadSampleFile (file), juce::String());

        // The decoder hands the extremes over as they are.
        const auto& loaded = rig->processor->getSampleLoop().getBuffer();
        ASSERT_EQ (loaded.getSample (0, 0), std::numeric_limits<float>::max());
        ASSERT_EQ (loaded.getSample (1, 8), -std::numeric_limits<float>::max());
        EXPECT_TRUE (finiteInTheEnd (*rig, 15.0, 1.0));
    }

    folder.deleteRecursively();
}
