// Inputs at the edges of what a float holds, from the host's buffer and from a dropped file.
// Non-finite samples are taken as silence on the way in; huge finite ones must not leave a NaN
// or an infinity behind in any stage's memory, so the output is finite again once they stop.
//
// Unbounded, a sample near the float limit (a broken plug-in upstream, a damaged float WAV, whose
// random bits are often huge) overflows in the pitch shifter, the grain delay or the meta filter,
// and the NaN that follows stays in the filters' state and the delay's feedback for good; so
// processBlock bounds its input far above real signals.

#include "common/ProcessorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::ProcessorHarness;
namespace Slot = vexatone::Slot;

namespace
{
/** Every stateful stage on: pitch, grain delay with feedback, the meta filter with LFO and
    envelope, wide bands, auto-pan, and a glitch event in the given mode (one event, not a
    latched mode, which would replay its slice for as long as it is held). */
void engageEverything (ProcessorHarness& h, int mode)
{
    h.automate (Slot::pitch, 7.0f);
    h.automate (Slot::grainMix, 0.5f);
    h.automate (Slot::grainFeedback, 0.9f);
    h.automate (Slot::filterEnvelope, 1.0f);
    h.automate (Slot::filterLfoDepth, 0.5f);
    h.automate (Slot::resonance, 8.0f);
    h.automate (Slot::bandWidth1, 1.0f);
    h.automate (Slot::autoPanDepth, 1.0f);
    h.automate (Slot::mode, (float) mode);
    h.automate (Slot::amount, 1.0f);
    h.processor->setSlotValue (Slot::filterOn, 1.0f);
    h.processor->triggerPending = true;
}

/** Runs seconds of a quiet sine; true when the last second's output is all finite. */
bool finiteInTheEnd (ProcessorHarness& h, double rate, int seconds)
{
    const auto blockSize = h.buffer.getNumSamples();
    const auto numBlocks = (int) (seconds * rate) / blockSize;
    bool finite = true;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
                h.buffer.setSample (ch, i, 0.2f * std::sin ((float) (block * blockSize + i) * 0.03f));

        h.run();

        if (block == numBlocks - (int) rate / blockSize)
            finite = true;

        for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (h.buffer.getSample (ch, i));
    }

    return finite;
}
} // namespace

TEST (ExtremeInput, HugeFiniteSamplesLeaveNothingStuckInAnyStage)
{
    constexpr double rate = 48000.0;
    const float extremes[] = { std::numeric_limits<float>::max(), 1.0e30f, 1.0e20f };

    for (int mode = 0; mode < 6; ++mode)
    {
        for (auto extreme : extremes)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", sample " + std::to_string (extreme));
            ProcessorHarness h (rate, 256);
            engageEverything (h, mode);

            // One block of a square wave at the extreme, as a broken upstream plug-in might send.
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    h.buffer.setSample (ch, i, (i / 8) % 2 == 0 ? extreme : -extreme);

            h.run();

            // The burst may overflow on its way through (the input was at the float limit), but
            // once the rings that hold it (history, delay lines: up to 11 s) have moved on, every
            // stage must be back to numbers: a NaN kept in a filter's state would stay for ever.
            EXPECT_TRUE (finiteInTheEnd (h, rate, 15));
        }
    }
}

TEST (ExtremeInput, ExtremeSamplesInADroppedFileLeaveNothingStuck)
{
    constexpr double rate = 48000.0;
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
            audio.setSample (ch, i, i < 256 ? ((i / 8) % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max()
                                            : others[(size_t) (i + ch) % std::size (others)]);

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
        ProcessorHarness h (rate, 256);
        engageEverything (h, mode);
        ASSERT_EQ (h.processor->loadSampleFile (file), juce::String());

        // The decoder hands the extremes over as they are.
        const auto& loaded = h.processor->getSampleLoop().getBuffer();
        ASSERT_EQ (loaded.getSample (0, 0), std::numeric_limits<float>::max());
        ASSERT_EQ (loaded.getSample (1, 8), -std::numeric_limits<float>::max());
        EXPECT_TRUE (finiteInTheEnd (h, rate, 15));
    }

    folder.deleteRecursively();
}
