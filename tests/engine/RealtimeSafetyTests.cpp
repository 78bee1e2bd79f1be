/*
 * Counts heap allocations while processBlock runs, after first showing that the counter itself
 * registers them, since a zero from a counter that saw nothing would prove nothing.
 */
#include "common/AllocationCounter.h"
#include "engine/KorvaxProcessor.h"

#include <gtest/gtest.h>

TEST (RealtimeSafety, CounterSeesAllocations)
{
    testing_support::ScopedAllocationCounter counter;
    auto values = std::make_unique<std::vector<float>> (128);
    values.reset();
    juce::HeapBlock<float> raw;
    raw.malloc (64);
    // The vector object and its storage already make two.
    EXPECT_GE (counter.getCount(), 2u);
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingAfterWarmUp)
{
    KorvaxProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, std::sin ((float) (b * 256 + i) * 0.05f)), buffer.setSample (1, i, buffer.getSample (0, i));
            processor.processBlock (buffer, midi);
        }
    };

    // These blocks run before the counter exists, so first-use allocations are not counted.
    runBlocks (8);

    testing_support::ScopedAllocationCounter counter;
    runBlocks (64);
    EXPECT_EQ (counter.getCount(), 0u);
}
