#include "engine/KorvaxProcessor.h"

#include "services/SampleDecoder.h"
#include "services/SampleLoader.h"

juce::String KorvaxProcessor::loadSampleFile (const juce::File& file)
{
    // The newest load wins, whichever kind it is.
    sampleLoader->cancel();
    sampleLoop.releaseRetired();
    SampleDecoder::addMissingFormats (formatManager);

    // Decoded here, outside the lock; the hand-over only swaps.
    SampleLoop::Sound sound;
    const auto error = SampleDecoder::decode (formatManager, file, SampleDecoder::getDefaultMemoryLimit(), sound);

    if (error.isNotEmpty())
        return error;

    sampleLoop.handOver (sound);

    // sound now holds what the hand-over slot held (a sound not yet taken), freed here after the
    // lock was left.
    return {};
}

void KorvaxProcessor::loadSampleFileInBackground (const juce::File& file, std::function<void (const juce::String&)> onDone)
{
    sampleLoader->loadInBackground (file, std::move (onDone));
}

juce::File KorvaxProcessor::getLoadingSampleFile() const
{
    return sampleLoader->getLoadingFile();
}
