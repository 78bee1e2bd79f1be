/*
 * Counts allocations while the processor renders and requires none. Settings, buffers and MIDI
 * events are made outside the counted scopes. A few blocks run uncounted first, then each mode
 * from 0 to 5 renders 340 blocks under its own counter, and the sum is checked once at the end.
 */
#include "common/AllocationCounter.h"
#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexatone;

TEST (RealtimeDsp, ProcessBlockAllocatesNothingWithEveryStageEngaged)
{
    const int blockSize = 256;
    KorvaxProcessor processor;
    processor.setRandomSeed (99);
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    const std::pair<int, float> settings[] {
        { Slot::amount, 0.8f }, { Slot::rate, 7.0f }, { Slot::crush, 0.4f }, { Slot::pitch, 5.0f },
        { Slot::filterOn, 1.0f }, { Slot::filterEnvelope, 1.0f }, { Slot::filterLfoDepth, 1.0f },
        { Slot::filterLfoRate, 3.0f }, { Slot::resonance, 4.0f }, { Slot::bandWidth1, 1.0f },
        { Slot::bandWidth1 + 1, 0.0f }, { Slot::bandWidth1 + 2, 0.9f }, { Slot::bandWidth1 + 3, 0.2f },
        { Slot::grainMix, 0.6f }, { Slot::grainPitch, -7.0f }, { Slot::grainSpray, 1.0f },
        { Slot::grainFeedback, 0.9f }, { Slot::pan, 0.3f }, { Slot::autoPanRate, 2.0f },
        { Slot::autoPanDepth, 0.7f }, { Slot::dryWet, 0.7f }, { Slot::gain, 3.0f }, { Slot::reverse, 1.0f },
        { Slot::autoTriggerEnable, 1.0f },
    };

    for (const auto& [slot, value] : settings)
        processor.setSlotValue (slot, value);

    // Made before counting: notes and all three controllers in every block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 30);
    juce::MidiBuffer noMidi;
    // Kept outside runBlocks so the input sines carry on across blocks and calls instead of
    // restarting with each buffer.
    std::int64_t time = 0;

    auto runBlocks = [&] (int count, juce::MidiBuffer& blockMidi)
    {
        for (int b = 0; b < count; ++b)
        {
            // processBlock writes its output into this same buffer, so the input has to be written
            // afresh before each call.
            for (int i = 0; i < blockSize; ++i, ++time)
            {
                buffer.setSample (0, i, 0.7f * std::sin (0.031f * (float) time));
                buffer.setSample (1, i, 0.6f * std::sin (0.017f * (float) time));
            }

            processor.processBlock (buffer, blockMidi);
        }
    };

    // These blocks run before any counter exists, so whatever the processor sets up on its first
    // blocks is not counted.
    runBlocks (4, midi);

    std::size_t allocations = 0;

    // Every mode, triggered, latched and frozen: each path runs inside the counted blocks.
    for (int mode = 0; mode <= 5; ++mode)
    {
        processor.setSlotValue (Slot::mode, (float) mode);
        processor.glitchEngaged = true;
        // mode & 1 freezes modes 1, 3 and 5 and leaves 0, 2 and 4 unfrozen.
        processor.setSlotValue (Slot::freeze, (float) (mode & 1));

        {
            // Counts until the closing brace. The slot changes stay outside it, so only rendering
            // is held to zero.
            testing_support::ScopedAllocationCounter counter;
            runBlocks (40, midi);
            // 300 blocks of 256 samples are 76800 samples, 1.6 seconds at 48 kHz.
            runBlocks (300, noMidi);  // long enough for a stretch recording to replay
            allocations += counter.getCount();
        }

        processor.glitchEngaged = false;
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}
