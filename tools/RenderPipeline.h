#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/**
    Runs a render as three stages that overlap: a reader thread fills chunks with input, the
    calling thread processes them in place, and a writer thread stores them. The chunks are
    allocated once, before any thread starts, and go round in order (read, processed, written,
    read again), so memory stays the same whatever the length of the render.

    The calling thread takes no lock: it waits on a semaphore only while the reader is behind,
    and hands a chunk on with a post that never blocks, because no stage holds more chunks than
    exist. A failing reader or writer stops every stage; run() returns once both threads have
    ended.
*/
class RenderPipeline
{
public:
    /** What each stage does with one chunk. Frames past numFrames in a chunk are left as they are. */
    struct Stages
    {
        /** On the reader thread: fills the chunk with the frames from startFrame on. False stops the render. */
        std::function<bool (juce::AudioBuffer<float>& chunk, juce::int64 startFrame, int numFrames)> read;

        /** On the calling thread: processes the chunk in place. */
        std::function<void (juce::AudioBuffer<float>& chunk, juce::int64 startFrame, int numFrames)> process;

        /** On the writer thread: stores the processed chunk. False stops the render. */
        std::function<bool (const juce::AudioBuffer<float>& chunk, int numFrames)> write;
    };

    enum class Outcome
    {
        finished,
        readFailed,
        writeFailed,
        couldNotStart
    };

    RenderPipeline (int numChannels, int framesPerChunk, int numChunks);
    ~RenderPipeline();

    /** Renders totalFrames through the stages and returns once every thread has stopped. A render
        of one chunk runs its stages on the calling thread. */
    Outcome run (juce::int64 totalFrames, const Stages& stages);

    int getFramesPerChunk() const noexcept { return framesPerChunk; }

    /** A chunk length for a processing block size: a whole number of blocks, so no block spans two
        chunks, and at least minimumFrames long, so each read and write moves a good amount. */
    static int chunkFramesFor (int blockSize, int minimumFrames = 16384) noexcept;

private:
    class Semaphore;
    class StageThread;

    void readAll (juce::int64 totalFrames, juce::int64 numChunksToRender, const Stages& stages);
    void writeAll (juce::int64 totalFrames, juce::int64 numChunksToRender, const Stages& stages);
    void stop (Outcome reason);

    const int framesPerChunk;
    std::vector<juce::AudioBuffer<float>> chunks;
    std::unique_ptr<Semaphore> freeChunks, filledChunks, processedChunks;
    std::atomic<bool> stopped { false };
    std::atomic<Outcome> outcome { Outcome::finished };
};
