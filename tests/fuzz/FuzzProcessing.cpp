/*
 * Drives a processor directly, block by block, and stops through check at the first value that
 * breaks a rule. makeProcessor seeds and configures the processor before it prepares it;
 * playAndCheckOutput expects a prepared one, and checkSlotsUsable reads the working values it
 * holds.
 */
#include "FuzzProcessing.h"

#include "FuzzEnvironment.h"

#include <cmath>

namespace fuzzing
{
std::unique_ptr<KorvaxProcessor> makeProcessor (bool prepare)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    processor->setRandomSeed (20240611);
    processor->setPlayConfigDetails (2, 2, fuzzSampleRate, fuzzBlockSize);

    if (prepare)
        processor->prepareToPlay (fuzzSampleRate, fuzzBlockSize);

    return processor;
}

void playAndCheckOutput (KorvaxProcessor& processor, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, fuzzBlockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    // Runs on across blocks so that the sine has no jump: the second block starts at sample 256,
    // not at 0.
    int position = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        // processBlock works in place, so the tone is filled in again for each block.
        for (int i = 0; i < fuzzBlockSize; ++i, ++position)
        {
            const auto s = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) position / (float) fuzzSampleRate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, -s);
        }

        processor.processBlock (buffer, midi);
        // Events still in the buffer would otherwise go into the next block too.
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < fuzzBlockSize; ++i)
                check (std::isfinite (buffer.getSample (ch, i)), "output sample is not finite");
    }
}

void checkSlotsUsable (KorvaxProcessor& processor)
{
    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        const auto value = processor.getSlotValue (slot);
        check (std::isfinite (value), "a working value is not finite");

        // A slot without a parameter has no range to compare with, so it only has to be finite.
        if (auto* parameter = processor.getParameterForSlot (slot))
        {
            const auto& range = parameter->getNormalisableRange();
            check (value >= range.start && value <= range.end, "a parameter-backed slot lies outside its range");
        }
    }
}
} // namespace fuzzing
