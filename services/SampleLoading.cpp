#include "engine/KorvaxProcessor.h"

#include "services/SampleDecoder.h"

juce::String KorvaxProcessor::loadSampleFile (const juce::File& file)
{
    SampleDecoder::addMissingFormats (formatManager);

    // Decoded here, outside the lock; the hand-over only swaps.
    SampleLoop::Sound sound;
    const auto error = SampleDecoder::decode (formatManager, file, SampleDecoder::getDefaultMemoryLimit(), sound);

    if (error.isNotEmpty())
        return error;

    sampleLoop.handOver (sound);

    // sound now holds the previous sample, freed here after the lock was left.
    return {};
}
