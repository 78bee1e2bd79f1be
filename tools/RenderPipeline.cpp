/*
 * Moves chunks round a ring between three threads, using three semaphores as counts of chunks
 * ready for each stage. Waiting on one and posting the next hands a chunk over: free to the
 * reader, filled to the calling thread, processed to the writer, then free again. Every stage
 * finds its chunk from its own counter modulo the ring size, so no index is passed along. A
 * failure goes through stop(), which records the reason and wakes all three stages so that run()
 * can join the threads.
 */
#include "tools/RenderPipeline.h"

#include <algorithm>
#include <cerrno>
#include <semaphore.h>

/** A counting semaphore: posting never blocks, and an uncontended wait takes no lock. */
class RenderPipeline::Semaphore
{
public:
    explicit Semaphore (unsigned int initialCount) { ::sem_init (&semaphore, 0, initialCount); }
    ~Semaphore() { ::sem_destroy (&semaphore); }

    void post() noexcept { ::sem_post (&semaphore); }

    void wait() noexcept
    {
        // A signal can interrupt the wait without a post having arrived; going on then would use a
        // chunk that isn't ready.
        while (::sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore;
};

/** A thread that runs one function. */
class RenderPipeline::StageThread final : public juce::Thread
{
public:
    StageThread (const juce::String& name, std::function<void()> bodyToRun)
        : juce::Thread (name),
          body (std::move (bodyToRun))
    {
    }

    // Waits here, without a time limit, because run() uses body, which is destroyed right after
    // this destructor.
    ~StageThread() override { waitForThreadToExit (-1); }

    void run() override { body(); }

private:
    std::function<void()> body;
};

//==============================================================================
RenderPipeline::RenderPipeline (int numChannels, int framesPerChunkToUse, int numChunks)
    : framesPerChunk (std::max (1, framesPerChunkToUse)),
      freeChunks (std::make_unique<Semaphore> ((unsigned int) std::max (1, numChunks))),
      filledChunks (std::make_unique<Semaphore> (0u)),
      processedChunks (std::make_unique<Semaphore> (0u))
{
    chunks.resize ((size_t) std::max (1, numChunks));

    for (auto& chunk : chunks)
    {
        chunk.setSize (std::max (1, numChannels), framesPerChunk);
        // Touched now, so no page is first met while the stages run.
        chunk.clear();
    }
}

// Defined here because the unique_ptr members need the complete Semaphore type to delete it.
RenderPipeline::~RenderPipeline() = default;

int RenderPipeline::chunkFramesFor (int blockSize, int minimumFrames) noexcept
{
    const auto block = std::max (1, blockSize);
    // Rounds up to whole blocks: 37 with a minimum of 16384 gives 443 blocks, so 16391 frames.
    const auto blocks = std::max (1, (minimumFrames + block - 1) / block);
    return block * blocks;
}

void RenderPipeline::stop (Outcome reason)
{
    // Only the first reason is kept, as the exchange succeeds only while the outcome is still
    // finished. It is stored before the flag, so a stage that sees the flag finds the reason set.
    auto expected = Outcome::finished;
    outcome.compare_exchange_strong (expected, reason);
    stopped.store (true);

    // Every stage waits on one of these; each checks the flag after every wake-up.
    freeChunks->post();
    filledChunks->post();
    processedChunks->post();
}

void RenderPipeline::readAll (juce::int64 totalFrames, juce::int64 numChunksToRender, const Stages& stages)
{
    for (juce::int64 n = 0; n < numChunksToRender; ++n)
    {
        freeChunks->wait();

        // The wake-up may come from stop() rather than from a free chunk, so the flag is checked
        // before the chunk is touched.
        if (stopped.load())
            return;

        const auto startFrame = n * framesPerChunk;
        // The last chunk may be short: 2500 frames in chunks of 1000 end with 500 from frame 2000.
        const auto numFrames = (int) std::min ((juce::int64) framesPerChunk, totalFrames - startFrame);

        if (! stages.read (chunks[(size_t) (n % (juce::int64) chunks.size())], startFrame, numFrames))
        {
            stop (Outcome::readFailed);
            return;
        }

        filledChunks->post();
    }
}

void RenderPipeline::writeAll (juce::int64 totalFrames, juce::int64 numChunksToRender, const Stages& stages)
{
    for (juce::int64 n = 0; n < numChunksToRender; ++n)
    {
        processedChunks->wait();

        if (stopped.load())
            return;

        const auto numFrames = (int) std::min ((juce::int64) framesPerChunk, totalFrames - n * framesPerChunk);

        if (! stages.write (chunks[(size_t) (n % (juce::int64) chunks.size())], numFrames))
        {
            stop (Outcome::writeFailed);
            return;
        }

        // Posted only after the write has returned, since the reader may overwrite the chunk at
        // once.
        freeChunks->post();
    }
}

RenderPipeline::Outcome RenderPipeline::run (juce::int64 totalFrames, const Stages& stages)
{
    // Rounds up, so 1001 frames in chunks of 1000 make 2 chunks; zero or negative totals make
    // none.
    const auto numChunksToRender = (std::max ((juce::int64) 0, totalFrames) + framesPerChunk - 1) / framesPerChunk;

    if (numChunksToRender == 0)
        return Outcome::finished;

    // One chunk cannot overlap with anything: its three steps run here, without starting threads.
    if (numChunksToRender == 1)
    {
        const auto numFrames = (int) totalFrames;

        if (! stages.read (chunks.front(), 0, numFrames))
            return Outcome::readFailed;

        stages.process (chunks.front(), 0, numFrames);
        return stages.write (chunks.front(), numFrames) ? Outcome::finished : Outcome::writeFailed;
    }

    StageThread reader ("render reader", [&]
                        { readAll (totalFrames, numChunksToRender, stages); });
    StageThread writer ("render writer", [&]
                        { writeAll (totalFrames, numChunksToRender, stages); });

    if (! reader.startThread())
        return Outcome::couldNotStart;

    if (! writer.startThread())
    {
        // Without this the reader could wait forever for a free chunk, and its destructor with it.
        stop (Outcome::couldNotStart);
        return outcome.load(); // the reader's destructor waits for it
    }

    for (juce::int64 n = 0; n < numChunksToRender; ++n)
    {
        filledChunks->wait();

        // Leaves the loop rather than the function, so both threads are still joined below.
        if (stopped.load())
            break;

        const auto startFrame = n * framesPerChunk;
        const auto numFrames = (int) std::min ((juce::int64) framesPerChunk, totalFrames - startFrame);
        stages.process (chunks[(size_t) (n % (juce::int64) chunks.size())], startFrame, numFrames);
        processedChunks->post();
    }

    writer.waitForThreadToExit (-1);
    reader.waitForThreadToExit (-1);
    // Read after both joins, so a write that fails on the last chunk still counts.
    return outcome.load();
}
