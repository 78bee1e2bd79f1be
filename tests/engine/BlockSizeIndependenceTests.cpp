#include "common/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace Slot = vexatone::Slot;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numFrames = 48000;

/** Renders a fixed stereo noise through a fresh processor in blocks of one size. Everything
    that draws from the shared generator is on: a held SCATTER event draws at every sample and
    the grain delays draw with spray wherever a grain starts. Nothing in the settings is worked
    out per block (no filter modulation), so the output must not depend on the block size. */
std::vector<float> render (int blockSize)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    processor->setRandomSeed (99);
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const std::initializer_list<std::pair<int, float>> settings {
        { Slot::mode, 5.0f }, { Slot::amount, 0.7f }, { Slot::rate, 6.0f }, { Slot::crush, 0.4f },
        { Slot::pitch, -5.0f }, { Slot::filterOn, 1.0f }, { Slot::cutoff, 3000.0f }, { Slot::bandWidth1 + 2, 0.9f },
        { Slot::grainMix, 0.6f }, { Slot::grainSpray, 1.0f }, { Slot::grainPitch, 7.0f }, { Slot::grainFeedback, 0.5f },
        { Slot::autoPanDepth, 0.7f }, { Slot::autoPanRate, 3.0f }, { Slot::dryWet, 0.8f }
    };

    for (const auto& [slot, value] : settings)
        processor->setSlotValue (slot, value);

    processor->glitchEngaged = true;
    processor->triggerPending = true;

    juce::Random noise (5);
    std::vector<float> input ((size_t) numFrames * 2);

    for (auto& x : input)
        x = noise.nextFloat() - 0.5f;

    std::vector<float> output (input.size());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numFrames; start += blockSize)
    {
        const auto n = std::min (blockSize, numFrames - start);
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            block.setSample (0, i, input[(size_t) (2 * (start + i))]);
            block.setSample (1, i, input[(size_t) (2 * (start + i) + 1)]);
        }

        processor->processBlock (block, midi);

        for (int i = 0; i < n; ++i)
        {
            output[(size_t) (2 * (start + i))] = block.getSample (0, i);
            output[(size_t) (2 * (start + i) + 1)] = block.getSample (1, i);
        }
    }

    return output;
}
} // namespace

TEST (Pipeline, OutputIsTheSameWhateverTheBlockSize)
{
    // Block size 1 is the sample-by-sample order; the chain's runs must draw random numbers in
    // exactly that order (the grain delays' draws never move ahead of the glitch engine's).
    const auto reference = render (1);

    for (const auto blockSize : { 7, 64, 256, 1000, 4096 })
    {
        const auto output = render (blockSize);
        ASSERT_EQ (output.size(), reference.size());

        size_t firstDifference = 0;

        while (firstDifference < output.size() && output[firstDifference] == reference[firstDifference])
            ++firstDifference;

        EXPECT_EQ (firstDifference, output.size()) << "block size " << blockSize << ": frame " << firstDifference / 2 << " differs";
    }
}
