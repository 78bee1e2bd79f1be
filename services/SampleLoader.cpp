#include "services/SampleLoader.h"

#include "services/SampleDecoder.h"

#include <juce_events/juce_events.h>

namespace
{
/** Far longer than any audio block. */
constexpr int retiredSoundDelayMs = 500;
} // namespace

/** What a posted result reaches the loader through: null once the loader is gone. */
struct SampleLoader::Link
{
    juce::CriticalSection lock;
    SampleLoader* loader = nullptr;
};

/** Decodes one file on the pool's thread and posts the result to the message thread. */
class SampleLoader::DecodeJob final : public juce::ThreadPoolJob
{
public:
    DecodeJob (SampleLoader& owner, const juce::File& fileToLoad, juce::uint32 generationToUse, Completion completion)
        : juce::ThreadPoolJob ("Vexatone sample decode"),
          formats (owner.formats),
          link (owner.link),
          file (fileToLoad),
          generation (generationToUse),
          onDone (std::move (completion))
    {
    }

    JobStatus runJob() override
    {
        auto sound = std::make_shared<SampleLoop::Sound>();
        const auto error = SampleDecoder::decode (formats, file, SampleDecoder::getDefaultMemoryLimit(), *sound,
                                                  [this]
                                                  { return shouldExit(); });

        if (shouldExit())
            return jobHasFinished;

        // The sound's memory is released wherever the last copy of this step goes: after the
        // hand-over it holds the previous sample, freed outside the sample lock.
        juce::MessageManager::callAsync ([target = link, jobGeneration = generation, error, sound, whenDone = onDone]
                                         {
                                             const juce::ScopedLock sl (target->lock);

                                             if (target->loader != nullptr)
                                                 target->loader->finish (jobGeneration, error, *sound, whenDone); });
        return jobHasFinished;
    }

private:
    // The manager's formats are only read while decoding, from one job at a time.
    juce::AudioFormatManager& formats;
    std::shared_ptr<Link> link;
    juce::File file;
    juce::uint32 generation;
    Completion onDone;
};

SampleLoader::SampleLoader (SampleLoop& destination)
    : sampleLoop (destination),
      link (std::make_shared<Link>())
{
    link->loader = this;
    formats.registerBasicFormats();
    SampleDecoder::addMissingFormats (formats);
}

SampleLoader::~SampleLoader()
{
    {
        const juce::ScopedLock sl (link->lock);
        link->loader = nullptr;
    }

    // The decode checks between blocks of the file, so this waits a few milliseconds at most.
    if (pool != nullptr)
        pool->removeAllJobs (true, -1);
}

void SampleLoader::loadInBackground (const juce::File& file, Completion onDone)
{
    // Newest wins: the older decode stops at its next block, and its result, if already
    // posted, is recognised by its generation and dropped.
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);

    pool->removeAllJobs (true, 0);
    sampleLoop.releaseRetired();

    if (++lastGeneration == 0)
        ++lastGeneration;

    pendingGeneration = lastGeneration;
    loadingFile = file;
    pool->addJob (new DecodeJob (*this, file, lastGeneration, std::move (onDone)), true);
}

void SampleLoader::cancel()
{
    if (pool != nullptr)
        pool->removeAllJobs (true, 0);

    pendingGeneration = 0;
    loadingFile = juce::File();
}

void SampleLoader::finish (juce::uint32 generation, const juce::String& error, SampleLoop::Sound& sound, const Completion& onDone)
{
    if (generation != pendingGeneration)
        return;

    pendingGeneration = 0;
    loadingFile = juce::File();

    if (error.isEmpty())
    {
        sampleLoop.handOver (sound);

        // The audio thread takes the new sound at its next block and leaves the old one behind;
        // by then it can go (if audio is not running, the next load frees it instead). A timer of
        // our own, so nothing is left pending when the loader goes first.
        startTimer (retiredSoundDelayMs);
    }

    if (onDone != nullptr)
        onDone (error);
}

void SampleLoader::timerCallback()
{
    stopTimer();
    sampleLoop.releaseRetired();
}
