/*
 * Checks which files loadSampleFile takes, which it refuses and with what text, and what is heard
 * afterwards. The tests run tables of cases, mostly with a new processor for each, on files
 * written to a temporary folder. maxDifference compares the stored samples with their source,
 * while expectOutputConstants listens to the output: a constant sound gives the same value at
 * whatever position the loop stands. The memory limit is tested on SampleDecoder directly, where
 * it can be passed in.
 */
#include "SampleFiles.h"

#include "services/SampleDecoder.h"

#include <gtest/gtest.h>

using namespace sample_files;

// Processors live on the heap: their fixed buffers take several megabytes, too much for a stack.

namespace
{
// Nothing here checks lengths: both buffers must hold numFrames frames, so callers assert the
// loaded length first.
float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB, int numFrames)
{
    auto worst = 0.0f;

    for (int i = 0; i < numFrames; ++i)
        worst = std::max (worst, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i)));

    return worst;
}

/** With silent input the output must be the constant on each channel, sample for sample. */
void expectOutputConstants (KorvaxProcessor& p, float left, float right)
{
    // 2048 samples run through a 64-frame sound 32 times, so a gap or a wrong sample where the
    // loop joins would show up too.
    const auto out = render (p, 2048);
    const float expected[] = { left, right };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto worst = 0.0f;

        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (ch, i) - expected[ch]));

        EXPECT_LT (worst, 1.0e-5f) << "channel " << ch;
    }
}
} // namespace

TEST (SampleLoading, DecodesEveryRegisteredFormat)
{
    TemporaryFolder folder;
    constexpr double rate = 44100.0;
    constexpr int frames = 22050;
    // The right channel is the inverse of the left, so a decoder that swapped, merged or
    // duplicated the channels would be caught.
    const auto tone = stereoSine (1000.0, rate, frames, 0.5f);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const struct
    {
        const char* fileName;
        // Returns false when the file could not be made, which ends the test there rather than
        // blaming the loader.
        std::function<bool (const juce::File&)> make;
        bool lossless;
    } cases[] = {
        { "tone.wav", [&] (const juce::File& f)
          { return write (wav, f, tone, rate, 24); },
          true },
        { "tone.aiff", [&] (const juce::File& f)
          { return write (aiff, f, tone, rate, 24); },
          true },
        { "tone.flac", [&] (const juce::File& f)
          { return write (flac, f, tone, rate, 24); },
          true },
        { "tone.ogg", [&] (const juce::File& f)
          { return write (ogg, f, tone, rate, 16, 5); },
          false },
        { "tone.mp3", [&] (const juce::File& f)
          {
              // sox converts from a file, so the tone goes through a 16-bit WAV first; the detour
              // costs nothing here, as the MP3 is not compared sample by sample.
              const auto source = folder.file ("mp3-source.wav");
              return write (wav, source, tone, rate, 16) && convertToMp3 (source, f);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = folder.file (c.fileName);
        ASSERT_TRUE (c.make (file));

        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        // Asked before the load, so the 3600 seconds expected below are known to come with the
        // sample.
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
        EXPECT_EQ (p.loadSampleFile (file), "");

        const auto& loop = p.getSampleLoop();
        const auto& loaded = loop.getBuffer();
        EXPECT_TRUE (loop.isLoaded() && loop.isPlaying());
        EXPECT_EQ (p.getTailLengthSeconds(), 3600.0);
        EXPECT_EQ (loop.getSourceRate(), rate);
        // Stops the test on a wrong count, because channel 1 is read below without another check.
        ASSERT_EQ (loaded.getNumChannels(), 2);

        if (c.lossless)
        {
            ASSERT_EQ (loaded.getNumSamples(), frames);
            // The lossless files are written with 24 bits for this limit: their step is about
            // 1.2e-7, whereas rounding to 16 bits alone can be off by 1.5e-5 and would fail.
            EXPECT_LT (maxDifference (loaded, 0, tone, 0, frames), 1.0e-5f);
            EXPECT_LT (maxDifference (loaded, 1, tone, 1, frames), 1.0e-5f);
        }
        else
        {
            // Lossy codecs keep the tone and the channels, not the samples (and MP3 pads).
            ASSERT_GE (loaded.getNumSamples(), frames);
            // 4096 frames are left out at each end, where codec padding and delay disturb the
            // tone. The 13858 frames between hold about 314 cycles, so one crossing more or less
            // moves the result by some 3 Hz, well within the 15 allowed.
            EXPECT_NEAR (crossingRateHz (loaded, 0, 4096, frames - 4096, rate), 1000.0, 15.0);
            // The tone reaches -0.5, so the codec may lose up to a fifth of the peak.
            EXPECT_LT (juce::FloatVectorOperations::findMinimum (loaded.getReadPointer (0), frames), -0.4f);

            double correlation = 0.0;
            // Opposite channels give products that sum below zero; two equal channels would sum
            // above it.
            for (int i = 4096; i < frames - 4096; ++i)
                correlation += (double) loaded.getSample (0, i) * loaded.getSample (1, i);
            EXPECT_LT (correlation, 0.0) << "right is the inverted left";
        }
    }
}

TEST (SampleLoading, KeepsAtMostTheFirstTwoChannels)
{
    TemporaryFolder folder;

    // Each constant tells which channel it came from. The mono file must be heard on both sides,
    // and the six-channel one as 0.1 and 0.2, with the other four dropped and not mixed in.
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        int expectedChannels;
        float heardLeft, heardRight;
    } cases[] = {
        { "mono.wav", constantChannels ({ 0.3f }, 100), 1, 0.3f, 0.3f },
        { "six.wav", constantChannels ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f }, 100), 2, 0.1f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        ASSERT_TRUE (writeFloatWav (file, c.audio, 44100.0));

        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        p.prepareToPlay (44100.0, 512);
        ASSERT_EQ (p.loadSampleFile (file), "");

        const auto& loaded = p.getSampleLoop().getBuffer();
        // The channel count bounds the loop below, so a mismatch has to stop the test here.
        ASSERT_EQ (loaded.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (loaded.getNumSamples(), 100);

        for (int ch = 0; ch < c.expectedChannels; ++ch)
            EXPECT_FLOAT_EQ (loaded.getSample (ch, 50), c.audio.getSample (ch, 50));

        expectOutputConstants (p, c.heardLeft, c.heardRight);
    }
}

TEST (SampleLoading, RefusedFilesLeaveThePreviousSamplePlaying)
{
    TemporaryFolder folder;
    juce::WavAudioFormat wav;

    const auto previous = folder.file ("previous.wav");
    // This is the sound that must survive each refusal: 0.25 on both sides, 64 frames long.
    ASSERT_TRUE (writeFloatWav (previous, constantChannels ({ 0.25f }, 64), 44100.0));

    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a sound"));

    const auto empty = folder.file ("empty.wav");
    ASSERT_TRUE (write (wav, empty, juce::AudioBuffer<float> (2, 0), 44100.0, 16));

    // Every reader here refuses a header with rate 0, so such a file is not a format we take.
    const auto rateZero = folder.file ("rate-zero.wav");
    ASSERT_TRUE (write (wav, rateZero, constantChannels ({ 0.5f }, 16), 44100.0, 16));
    // In a fmt body the format tag and the channel count take two bytes each, so the sample rate
    // starts at byte 4.
    ASSERT_TRUE (patchWavChunkField (rateZero, "fmt ", 4, 0));

    // 8-bit mono whose data chunk claims 4 GB: 2^32 - 1 frames.
    const auto huge = folder.file ("huge.wav");
    ASSERT_TRUE (write (wav, huge, constantChannels ({ 0.5f }, 16), 44100.0, 8));
    // At one byte per frame the claimed size is also the frame count, and 4294967295 is beyond the
    // 2147483647 an int can hold. Only 16 frames are really there, so the refusal has to come from
    // the header.
    ASSERT_TRUE (patchWavChunkField (huge, "data", -4, 0xffffffffu));

    const struct
    {
        const char* name;
        juce::File file;
        juce::String expected;
    } cases[] = {
        { "folder", folder.get(), "File not found: " + folder.get().getFullPathName() },
        { "missing", folder.file ("missing.wav"), "File not found: " + folder.file ("missing.wav").getFullPathName() },
        { "empty path", juce::File(), "File not found: " },
        { "text file", notes, "Unsupported format: notes.txt" },
        { "no frames", empty, "Empty file: empty.wav" },
        { "rate 0", rateZero, "Unsupported format: rate-zero.wav" },
        { "2^31 frames or more", huge, "File too long: huge.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // First a processor with nothing loaded: a refusal must leave it without a sound and with
        // no tail.
        auto freshOwner = std::make_unique<KorvaxProcessor>();
        auto& fresh = *freshOwner;
        EXPECT_EQ (fresh.loadSampleFile (c.file), c.expected);
        EXPECT_FALSE (fresh.getSampleLoop().isLoaded() || fresh.getSampleLoop().isPlaying());
        EXPECT_EQ (fresh.getTailLengthSeconds(), 0.0);

        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        p.prepareToPlay (44100.0, 512);
        ASSERT_EQ (p.loadSampleFile (previous), "");
        // Puts the loop in mid-play before the refused load, 100 samples into a 64-frame sound.
        render (p, 100);

        EXPECT_EQ (p.loadSampleFile (c.file), c.expected);
        EXPECT_TRUE (p.getSampleLoop().isLoaded() && p.getSampleLoop().isPlaying());
        // The length and the output are both checked: the old buffer must still be in place and
        // still be heard.
        EXPECT_EQ (p.getSampleLoop().getNumFrames(), 64);
        expectOutputConstants (p, 0.25f, 0.25f);
    }
}

TEST (SampleLoading, RefusesABufferBeyondTheMemoryLimitBeforeAllocating)
{
    TemporaryFolder folder;
    const auto file = folder.file ("stereo.wav");
    ASSERT_TRUE (writeFloatWav (file, constantChannels ({ 0.1f, 0.2f }, 1000), 44100.0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Two channels of 1000 frames take 8000 bytes.
    const struct
    {
        // The limit is inclusive: a need of exactly 8000 bytes passes, and one byte less is
        // refused.
        std::size_t limit;
        juce::String expected;
    } cases[] = {
        { 7999, "Not enough memory to load: stereo.wav" },
        { 8000, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.limit);
        // New for each case, so an empty result after a refusal is not confused with what an
        // earlier case left.
        SampleLoop::Sound sound;
        EXPECT_EQ (SampleDecoder::decode (formats, file, c.limit, sound), c.expected);
        EXPECT_EQ (sound.samples != nullptr, c.expected.isEmpty());
        EXPECT_EQ (sound.numFrames, c.expected.isEmpty() ? 1000 : 0);
    }

    // 256 MB holds 33554432 stereo float frames, over twelve minutes at 44.1 kHz.
    EXPECT_GE (SampleDecoder::getDefaultMemoryLimit(), (std::size_t) 256 * 1024 * 1024);
}
