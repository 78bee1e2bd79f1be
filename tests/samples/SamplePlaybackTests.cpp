/*
 * Checks how a loaded sample sounds in the output: its pitch at another rate, its sum with the
 * input, and the change to a second sample while audio runs. Most tests load a file into a
 * processor and measure what processBlock returns; one works on a SampleLoop alone. The last uses
 * a second thread as the host's audio thread. That thread alone writes the recorded output, and
 * the test reads it after the join, so the recording needs no lock.
 */
#include "SampleFiles.h"

#include "common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace sample_files;

// Processors live on the heap: their fixed buffers take several megabytes, too much for a stack.

TEST (SamplePlayback, AFileAtAnotherRateKeepsItsPitch)
{
    TemporaryFolder folder;
    const auto file = folder.file ("tone48k.wav");

    // 1000 whole cycles, so the loop joins without a step.
    juce::AudioBuffer<float> tone (1, 48000);
    for (int i = 0; i < 48000; ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
    ASSERT_TRUE (writeFloatWav (file, tone, 48000.0));

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    p.prepareToPlay (44100.0, 512);
    ASSERT_EQ (p.loadSampleFile (file), "");

    // Read at 1 sample per output sample it would sound at 918.75 Hz.
    const auto out = render (p, 44100);
    // Over one second a crossing gained or lost at the edges shifts the rate by about 1 Hz, so 2
    // Hz is enough room and still far from 918.75. The file is mono, so both outputs must carry
    // the tone.
    EXPECT_NEAR (crossingRateHz (out, 0, 0, out.getNumSamples(), 44100.0), 1000.0, 2.0);
    EXPECT_NEAR (crossingRateHz (out, 1, 0, out.getNumSamples(), 44100.0), 1000.0, 2.0);
}

TEST (SamplePlayback, AOneSampleFileAddsAConstant)
{
    TemporaryFolder folder;
    const auto file = folder.file ("one.wav");
    // With a single frame, each step of the loop wraps back to the same sample.
    ASSERT_TRUE (writeFloatWav (file, constantChannels ({ 0.3f }, 1), 44100.0));

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    p.prepareToPlay (44100.0, 256);
    ASSERT_EQ (p.loadSampleFile (file), "");

    // The channels are one radian apart, so swapped inputs would show, as would a sample that
    // replaced the input instead of adding to it.
    auto input = [] (int channel, int i)
    { return 0.2f * (float) std::sin (0.01 * i + channel); };
    const auto out = render (p, 4096, 256, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto worst = 0.0f;

        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (ch, i) - (input (ch, i) + 0.3f)));

        EXPECT_LT (worst, 1.0e-5f) << "channel " << ch;
    }
}

TEST (SamplePlayback, HandOverTakesRateZeroAs44100)
{
    SampleLoop loop;
    SampleLoop::Sound sound;
    sound.samples.calloc (8);
    sound.numChannels = 1;
    sound.numFrames = 8;
    sound.sourceRate = 0.0;

    // The sound is exchanged: it goes in with the new samples and comes out with the previous
    // ones, which leaves the freeing to the caller.
    loop.handOver (sound);

    EXPECT_EQ (loop.getSourceRate(), 44100.0);
    EXPECT_TRUE (loop.isLoaded() && loop.isPlaying());
    EXPECT_EQ (sound.samples.get(), nullptr) << "the previous (empty) sound comes back to be freed";
}

TEST (SamplePlayback, ASecondLoadSwitchesAtABlockBoundaryFromItsStart)
{
    TemporaryFolder folder;
    constexpr int blockSize = 64;
    constexpr int rampLength = 1024;
    // The ramp stays between 0.5 and 0.9, so none of its blocks can pass for silence or for the
    // first sound at 0.25.
    constexpr float rampStart = 0.5f, rampStep = 0.4f / rampLength;

    // The second sound is a ramp, so every output sample tells the position it was read from.
    const auto first = folder.file ("first.wav");
    const auto second = folder.file ("second.wav");
    juce::AudioBuffer<float> ramp (1, rampLength);
    for (int i = 0; i < rampLength; ++i)
        ramp.setSample (0, i, rampStart + rampStep * (float) i);
    ASSERT_TRUE (writeFloatWav (first, constantChannels ({ 0.25f }, 1000), 48000.0));
    ASSERT_TRUE (writeFloatWav (second, ramp, 48000.0));

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    p.prepareToPlay (48000.0, blockSize);
    ASSERT_EQ (p.loadSampleFile (first), "");

    constexpr int maxBlocks = 100000;
    // Allocated before the thread starts, so recording a block adds no allocation to those
    // counted.
    std::vector<float> played ((size_t) maxBlocks * blockSize);
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    std::size_t audioThreadAllocations = 0;

    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        std::unique_ptr<testing_support::ScopedAllocationCounter> counter;

        for (int b = 0; b < maxBlocks && ! stop.load(); ++b)
        {
            // Counting starts at block 8, which leaves out the thread's own buffers and anything
            // set up in the first blocks.
            if (b == 8)
                counter = std::make_unique<testing_support::ScopedAllocationCounter>();

            block.clear();
            p.processBlock (block, midi);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, played.begin() + (ptrdiff_t) b * blockSize);
            // Stored after the copy, so a count of n means blocks 0 to n - 1 are recorded.
            blocksDone.store (b + 1);
        }

        audioThreadAllocations = counter != nullptr ? counter->getCount() : 0; });

    auto waitForBlocks = [&] (int count)
    {
        // Capped at maxBlocks, so the wait also ends if the audio thread has run through all its
        // blocks.
        while (blocksDone.load() < std::min (count, maxBlocks))
            std::this_thread::yield();
    };

    waitForBlocks (50);
    const auto loadResult = p.loadSampleFile (second);
    // 200 more blocks are 12800 frames, twelve and a half passes of the ramp, so its wrap is
    // tested as well.
    waitForBlocks (blocksDone.load() + 200);
    stop.store (true);
    audio.join();

    EXPECT_EQ (loadResult, "");
    EXPECT_EQ (audioThreadAllocations, 0u);

    // Each block is the first sound (0.25), no sound (the lock was busy), or a stretch of the
    // ramp; the ramp starts at its first sample and continues where the last block left off.
    const auto numBlocks = blocksDone.load();
    int firstRampBlock = -1, expectedPosition = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto* s = played.data() + (size_t) b * blockSize;
        auto isConstant = [s] (float v)
        { return std::all_of (s, s + blockSize, [v] (float x)
                              { return std::abs (x - v) < 1.0e-5f; }); };

        // Silence is accepted at any point and does not move the expected position: a skipped
        // block must not advance the loop.
        if (isConstant (0.0f))
            continue;

        // Accepted only until the ramp begins; a later return to the first sound fails the
        // comparison below.
        if (firstRampBlock < 0 && isConstant (0.25f))
            continue;

        if (firstRampBlock < 0)
            firstRampBlock = b;

        for (int i = 0; i < blockSize; ++i)
        {
            const auto expected = rampStart + rampStep * (float) ((expectedPosition + i) % rampLength);
            // A ramp step is about 0.00039, so this tolerance catches a position wrong by a single
            // frame.
            ASSERT_NEAR (s[i], expected, 1.0e-4f) << "block " << b << ", sample " << i;
        }

        expectedPosition = (expectedPosition + blockSize) % rampLength;
    }

    // Fails if the ramp was not heard at all, which would otherwise pass the loop above unnoticed.
    EXPECT_GT (firstRampBlock, 0);
}
