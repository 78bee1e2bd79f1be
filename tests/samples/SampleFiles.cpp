/*
 * Makes the files the sample tests load, damages one on request, and turns the processor's output
 * into numbers. Buffers from constantChannels and stereoSine go through write into a
 * TemporaryFolder, and patchWavChunkField edits the finished file in place. render drives a
 * processor block by block, and crossingRateHz reads a pitch from a buffer. The functions that
 * write files return false on failure, for the caller to assert on.
 */
#include "SampleFiles.h"

#include <cmath>
#include <cstring>

namespace sample_files
{
namespace
{
    void writeLittleEndian (void* destination, juce::uint32 value)
    {
        // Copied with memcpy because a chunk field can sit at an address not aligned for a 32-bit
        // write.
        const auto bytes = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (destination, &bytes, sizeof (bytes));
    }
} // namespace

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vexatone-samples-" + juce::Uuid().toDashedString(), "", false))
{
    // getNonexistentChildFile picks a free name but creates nothing, so the folder is made here.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

bool write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
            double sampleRate, int bitsPerSample, int qualityIndex)
{
    // JUCE opens an existing file for appending, so old content would stay in front of the new.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                             bitsPerSample, {}, qualityIndex));
    // A refused format has not taken the stream, so the unique_ptr still frees it here.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // An empty buffer counts as written. The writer is destroyed on return and completes the
    // header then, so the file is whole only after this function ends.
    return audio.getNumSamples() == 0 || writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    return write (wav, file, audio, sampleRate, 32);
}

bool convertToMp3 (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess sox;

    // With stream flags 0 no output is captured, so sox cannot block on a pipe nobody reads.
    if (! sox.start (juce::StringArray { "sox", wav.getFullPathName(), mp3.getFullPathName() }, 0))
        return false;

    // The exit code means something only once the process has ended, hence the wait first.
    return sox.waitForProcessToFinish (60000) && sox.getExitCode() == 0 && mp3.existsAsFile();
}

juce::AudioBuffer<float> constantChannels (std::initializer_list<float> values, int numFrames)
{
    juce::AudioBuffer<float> audio ((int) values.size(), numFrames);
    int channel = 0;

    for (auto v : values)
        juce::FloatVectorOperations::fill (audio.getWritePointer (channel++), v, numFrames);

    return audio;
}

juce::AudioBuffer<float> stereoSine (double frequencyHz, double sampleRate, int numFrames, float amplitude)
{
    juce::AudioBuffer<float> audio (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate);
        audio.setSample (0, i, v);
        audio.setSample (1, i, -v);
    }

    return audio;
}

bool patchWavChunkField (const juce::File& wav, const char* chunkId, int offsetInChunkBody, juce::uint32 value)
{
    juce::MemoryBlock bytes;

    if (! wav.loadFileAsData (bytes))
        return false;

    auto* data = static_cast<char*> (bytes.getData());

    // Chunks start after "RIFF", the size and "WAVE"; each is an id, a size and a padded body.
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (data + pos + 4);

        if (std::memcmp (data + pos, chunkId, 4) == 0)
        {
            // Signed, so an offset of -4 works: for a chunk at 12 it gives 16, where the size
            // field lies.
            const auto field = (juce::int64) pos + 8 + offsetInChunkBody;

            if (field < 0 || field + 4 > (juce::int64) bytes.getSize())
                return false;

            writeLittleEndian (data + field, value);
            return wav.replaceWithData (bytes.getData(), bytes.getSize());
        }

        // An odd body has a pad byte its size leaves out: a 5-byte body moves pos by 8 + 5 + 1 =
        // 14.
        pos += 8 + size + (size & 1);
    }

    return false;
}

juce::AudioBuffer<float> render (KorvaxProcessor& processor, int numSamples, int blockSize,
                                 std::function<float (int, int)> input)
{
    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - start);
        // The last block may be shorter; the final argument keeps the storage already allocated.
        block.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, input ? input (ch, start + i) : 0.0f);

        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

double crossingRateHz (const juce::AudioBuffer<float>& audio, int channel, int start, int end, double sampleRate)
{
    const auto* s = audio.getReadPointer (channel);
    int crossings = 0;

    for (int i = start + 1; i < end; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
            ++crossings;

    // The loop looks at end - start - 1 neighbouring pairs, so the range needs at least two
    // samples.
    return crossings * sampleRate / (end - start - 1);
}
} // namespace sample_files
