#include "common/Scenarios.h"

#include <gtest/gtest.h>

#include <vector>

namespace Slot = vexatone::Slot;
using testing_support::ProcessorRig;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numFrames = 48000;

/** Note-ons at sample times that fall anywhere in a block, at any of the block sizes. */
const std::vector<int> noteTimes { 1, 777, 4095, 9001, 12345, 20000, 20001, 31999, 40960, 47000 };

/** How a render is set up: a held SCATTER event, or STUTTER events started by the notes only. */
struct Scene
{
    const char* name;
    float mode;
    bool held;
};

/** Renders a fixed stereo noise through a fresh processor in blocks of one size, with every
    stage engaged. Everything that draws from the shared generator is on: a held SCATTER event
    draws at every sample and the grain delays draw with spray wherever a grain starts. Notes start events at their own
    samples, and the filter's LFO and envelope move it on a fixed grid, so the output must not
    depend on the block size. */
std::vector<float> render (int blockSize, const Scene& scene)
{
    ProcessorRig rig (sampleRate, blockSize);
    testing_support::engageEveryStage (rig);
    rig.automate (Slot::mode, scene.mode);

    if (scene.held)
        rig.latchModeButton();

    auto& processor = rig.processor;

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

        midi.clear();

        for (const auto t : noteTimes)
            if (t >= start && t < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), t - start);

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
    for (const auto& scene : { Scene { "held SCATTER", 5.0f, true }, Scene { "STUTTER from notes", 0.0f, false } })
    {
        SCOPED_TRACE (scene.name);
        const auto reference = render (1, scene);

        for (const auto blockSize : { 7, 64, 500, 2048, 4096 })
        {
            const auto output = render (blockSize, scene);
            ASSERT_EQ (output.size(), reference.size());

            size_t firstDifference = 0;

            while (firstDifference < output.size() && output[firstDifference] == reference[firstDifference])
                ++firstDifference;

            EXPECT_EQ (firstDifference, output.size()) << "block size " << blockSize << ": frame " << firstDifference / 2 << " differs";
        }
    }
}
