#include "engine/KorvaxProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, ProcessesASilentBlock)
{
    KorvaxProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}
