#include "tools/RenderPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
/** Stages that carry each frame's own index through: the reader writes it, the processing adds
    one, and the writer checks both steps and keeps what it saw. */
struct CountingStages
{
    int numChannels = 2;
    std::vector<juce::int64> readStarts, processStarts;
    std::vector<int> writtenFrames;
    std::set<const float*> chunksSeen; // touched by the writer thread only
    std::atomic<juce::int64> framesWritten { 0 };
    std::atomic<bool> mismatch { false };
    int failReadAt = -1, failWriteAt = -1;

    RenderPipeline::Stages make()
    {
        RenderPipeline::Stages stages;

        stages.read = [this] (juce::AudioBuffer<float>& chunk, juce::int64 start, int n)
        {
            if ((int) readStarts.size() == failReadAt)
                return false;

            readStarts.push_back (start);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    chunk.setSample (ch, i, (float) (start + i) + 0.25f * (float) ch);

            return true;
        };

        stages.process = [this] (juce::AudioBuffer<float>& chunk, juce::int64 start, int n)
        {
            processStarts.push_back (start);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    chunk.setSample (ch, i, chunk.getSample (ch, i) + 1.0f);
        };

        stages.write = [this] (const juce::AudioBuffer<float>& chunk, int n)
        {
            if ((int) writtenFrames.size() == failWriteAt)
                return false;

            chunksSeen.insert (chunk.getReadPointer (0));
            const auto start = framesWritten.load();

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    if (chunk.getSample (ch, i) != (float) (start + i) + 0.25f * (float) ch + 1.0f)
                        mismatch = true;

            writtenFrames.push_back (n);
            framesWritten += n;
            return true;
        };

        return stages;
    }
};
} // namespace

TEST (RenderPipeline, EveryFrameIsReadProcessedAndWrittenOnceAndInOrder)
{
    constexpr int chunkFrames = 1000;

    // Lengths around the chunk's: none, less than one, exactly one, one frame over, and many
    // more chunks than exist (the values stay exact in a float up to 2^24).
    for (const juce::int64 total : { 0, 1, 999, 1000, 1001, 2500, 123457 })
    {
        for (const int numChunks : { 1, 2, 6 })
        {
            CountingStages counting;
            RenderPipeline pipeline (2, chunkFrames, numChunks);
            ASSERT_EQ (pipeline.run (total, counting.make()), RenderPipeline::Outcome::finished);

            const auto expectedChunks = (size_t) ((total + chunkFrames - 1) / chunkFrames);
            ASSERT_EQ (counting.readStarts.size(), expectedChunks) << total;
            EXPECT_EQ (counting.processStarts, counting.readStarts) << total;
            EXPECT_EQ (counting.framesWritten.load(), total);
            EXPECT_FALSE (counting.mismatch.load()) << total << " frames in " << numChunks << " chunks";

            for (size_t i = 0; i < expectedChunks; ++i)
                EXPECT_EQ (counting.readStarts[i], (juce::int64) i * chunkFrames);

            // Only the chunks made up front carry the audio, however long the render.
            EXPECT_LE (counting.chunksSeen.size(), (size_t) numChunks);
        }
    }
}

TEST (RenderPipeline, AFailingStageStopsEveryThreadAndSaysWhich)
{
    struct Case
    {
        int failReadAt, failWriteAt;
        juce::int64 totalFrames;
        RenderPipeline::Outcome expected;
    };

    // Failing writes while the reader waits on a full set of chunks, and failing reads while the
    // writer waits for work: either way run() must return, not hang. A render of one chunk runs
    // without threads and fails the same way.
    const Case cases[] = {
        { -1, 0, 5000, RenderPipeline::Outcome::writeFailed },
        { -1, 3, 5000, RenderPipeline::Outcome::writeFailed },
        { 0, -1, 5000, RenderPipeline::Outcome::readFailed },
        { 5, -1, 5000, RenderPipeline::Outcome::readFailed },
        { -1, 0, 60, RenderPipeline::Outcome::writeFailed },
        { 0, -1, 60, RenderPipeline::Outcome::readFailed },
    };

    for (const auto& c : cases)
    {
        CountingStages counting;
        counting.failReadAt = c.failReadAt;
        counting.failWriteAt = c.failWriteAt;

        auto stages = counting.make();

        if (c.failWriteAt >= 0)
        {
            // A slow first write lets the reader fill every chunk before the writer gives up.
            auto write = stages.write;
            stages.write = [write] (const juce::AudioBuffer<float>& chunk, int n)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                return write (chunk, n);
            };
        }

        RenderPipeline pipeline (2, 100, 3);
        EXPECT_EQ (pipeline.run (c.totalFrames, stages), c.expected);

        // Nothing after the failure reaches the file.
        if (c.failWriteAt >= 0)
            EXPECT_EQ (counting.writtenFrames.size(), (size_t) c.failWriteAt);
        else
            EXPECT_LE (counting.processStarts.size(), (size_t) c.failReadAt);
    }
}

TEST (RenderPipeline, ChunksHoldWholeBlocks)
{
    for (const int block : { 1, 7, 37, 512, 4096, 16384, 16385, 65536 })
    {
        const auto frames = RenderPipeline::chunkFramesFor (block);
        EXPECT_EQ (frames % block, 0) << block;
        EXPECT_GE (frames, 16384) << block;
        EXPECT_LT (frames, 16384 + block) << block;
    }
}
