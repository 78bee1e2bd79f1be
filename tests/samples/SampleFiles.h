#pragma once

#include "engine/KorvaxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace sample_files
{
/** A folder of its own for one test's files, removed with everything in it afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

/** Writes the buffer with one of JUCE's writers; false when the format refused. */
bool write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
            double sampleRate, int bitsPerSample, int qualityIndex = 0);

/** 32-bit float WAV, so the samples read back exactly. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** MP3 from a WAV, made with sox. */
bool convertToMp3 (const juce::File& wav, const juce::File& mp3);

/** Every channel c holds the constant values[c]. */
juce::AudioBuffer<float> constantChannels (std::initializer_list<float> values, int numFrames);

/** A sine on the left, its inverse on the right. */
juce::AudioBuffer<float> stereoSine (double frequencyHz, double sampleRate, int numFrames, float amplitude);

/** Overwrites four little-endian bytes at an offset from the start of a named RIFF chunk's body
    (-4 is the chunk's size field). */
bool patchWavChunkField (const juce::File& wav, const char* chunkId, int offsetInChunkBody, juce::uint32 value);

/** Runs the processor on silent input (or input made by fill) in blocks; returns the output. */
juce::AudioBuffer<float> render (KorvaxProcessor& processor, int numSamples, int blockSize = 512,
                                 std::function<float (int channel, int sampleIndex)> input = {});

/** Positive-going zero crossings per second on one channel, between two sample indices. */
double crossingRateHz (const juce::AudioBuffer<float>& audio, int channel, int start, int end, double sampleRate);
} // namespace sample_files
