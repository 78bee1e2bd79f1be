#include "services/SampleDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// 512 channels of 64-bit samples make a 4096-byte frame, inside what the readers can take.
constexpr unsigned int maxChannelsInFile = 512;
constexpr unsigned int maxBitsPerSample = 64;

/** About a second and a half at 44.1 kHz: a few milliseconds of decoding. */
constexpr int framesPerBlock = 1 << 16;
} // namespace

juce::String SampleDecoder::decode (juce::AudioFormatManager& formats, const juce::File& file,
                                    std::size_t maxBufferBytes, SampleLoop::Sound& result,
                                    const std::function<bool()>& shouldStop)
{
    if (! file.existsAsFile())
        return "File not found: " + file.getFullPathName();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // JUCE's WAV and AIFF readers take a frame at a time through a 5760-byte buffer: a frame
    // larger than that (a damaged header: thousands of channels, a sample size of thousands of
    // bits) is never read and the read never returns. Real files stay far below these limits.
    if (reader == nullptr || reader->numChannels > maxChannelsInFile || reader->bitsPerSample > maxBitsPerSample)
        return "Unsupported format: " + file.getFileName();

    const auto frames = reader->lengthInSamples;
    const auto channels = reader->numChannels >= 2 ? 2 : 1;

    if (frames <= 0)
        return "Empty file: " + file.getFileName();

    if (frames > (juce::int64) std::numeric_limits<int>::max())
        return "File too long: " + file.getFileName();

    const auto sampleCount = (std::size_t) channels * (std::size_t) frames;

    if (sampleCount > maxBufferBytes / sizeof (float))
        return "Not enough memory to load: " + file.getFileName();

    // A HeapBlock that does not throw: a failed allocation is a null pointer, refused below.
    juce::HeapBlock<float> samples;
    samples.calloc (sampleCount);

    if (samples == nullptr)
        return "Not enough memory to load: " + file.getFileName();

    float* channelPointers[SampleLoop::maxChannels] = { samples.get(), samples.get() + frames };
    juce::AudioBuffer<float> destination (channelPointers, channels, (int) frames);

    // Decoding errors are not reported: whatever the reader leaves in the buffer is used. Read in
    // blocks, so a load that a newer one replaced stops within one block.
    for (int done = 0; done < (int) frames;)
    {
        if (shouldStop != nullptr && shouldStop())
            return "Stopped: " + file.getFileName();

        const auto count = std::min (framesPerBlock, (int) frames - done);
        reader->read (&destination, done, count, done, true, channels == 2);
        done += count;
    }

    const auto rate = reader->sampleRate;

    result.samples.swapWith (samples);
    result.numChannels = channels;
    result.numFrames = (int) frames;
    result.sourceRate = std::isfinite (rate) && rate > 0.0 ? rate : 44100.0;
    return {};
}

std::size_t SampleDecoder::getDefaultMemoryLimit()
{
    const auto megabytes = juce::SystemStats::getMemorySizeInMegabytes();

    // When the size cannot be read, 2 GB: about 90 minutes of stereo at 48 kHz.
    const auto physical = megabytes > 0 ? (std::size_t) megabytes * 1024 * 1024 : (std::size_t) 4096 * 1024 * 1024;
    return physical / 2;
}

void SampleDecoder::addMissingFormats (juce::AudioFormatManager& formats)
{
#if JUCE_USE_MP3AUDIOFORMAT
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (dynamic_cast<juce::MP3AudioFormat*> (formats.getKnownFormat (i)) != nullptr)
            return;

    formats.registerFormat (new juce::MP3AudioFormat(), false);
#else
    juce::ignoreUnused (formats);
#endif
}
