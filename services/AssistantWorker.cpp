#include "services/AssistantWorker.h"

#include "engine/KorvaxProcessor.h"

#include <algorithm>

namespace
{
/** The longest the deadline watch sleeps: it also wakes whenever a stream comes or goes. */
constexpr juce::uint32 longestWatchWaitMs = 1000;
} // namespace

AssistantWorker::AssistantWorker (KorvaxProcessor& owner)
{
    lifetime->processor = &owner;
    runnerFinished.signal();
}

AssistantWorker::~AssistantWorker()
{
    // The last owner is gone, so no runner is left; shutDown only matters if nobody called it.
    shutDown();
}

void AssistantWorker::shutDown()
{
    {
        // Taken while a posted step runs, so a step never races with the processor's end.
        const juce::ScopedLock sl (lifetime->lock);
        lifetime->processor = nullptr;
    }

    {
        const juce::ScopedLock sl (lock);

        if (shuttingDown)
            return;

        shuttingDown = true;
        queue.clear();

        // Without this the request would run to its time limits.
        for (auto& active : activeStreams)
        {
            active.cancelled = true;
            active.stream->cancel();
        }
    }

    streamsChanged.signal();
    runnerFinished.wait (stopWaitMs);
}

void AssistantWorker::ask (const juce::String& description, ResultCallback onResult)
{
    bool launchRunner = false;

    {
        const juce::ScopedLock sl (lock);

        if (shuttingDown)
            return;

        queue.push_back ({ description, std::move (onResult), lifetime->generation.load() });
        launchRunner = ! runnerActive;

        if (launchRunner)
        {
            runnerActive = true;
            runnerFinished.reset();
        }
    }

    if (! launchRunner)
        return;

    // The thread owns the worker too, so it never touches a destroyed one.
    auto self = weak_from_this().lock();
    jassert (self != nullptr); // a worker must be owned by a std::shared_ptr

    if (self == nullptr || ! juce::Thread::launch ([self]
                                                   { self->runQueue(); }))
    {
        // No thread to run them: the queued requests are dropped, as at shutdown.
        const juce::ScopedLock sl (lock);
        queue.clear();
        runnerActive = false;
        runnerFinished.signal();
    }
}

void AssistantWorker::cancelAll()
{
    const juce::ScopedLock sl (lock);

    // Steps run on the message thread, as this does: whatever is still queued there is dropped.
    ++lifetime->generation;
    queue.clear();

    for (auto& active : activeStreams)
    {
        active.cancelled = true;
        active.stream->cancel();
    }
}

int AssistantWorker::callerGeneration() const
{
    // A request called directly, not through the queue, belongs to the current generation.
    return juce::Thread::getCurrentThreadId() == runnerThreadId ? runningGeneration : lifetime->generation.load();
}

void AssistantWorker::setSettings (const AssistantSettings& newSettings)
{
    {
        const juce::ScopedLock sl (lock);
        settings = newSettings;
    }

    streamsChanged.signal();
}

AssistantSettings AssistantWorker::getSettings() const
{
    const juce::ScopedLock sl (lock);
    return settings;
}

void AssistantWorker::postToMessageThread (std::function<void()> step)
{
    postToProcessor ([step = std::move (step)] (KorvaxProcessor&)
                     { step(); });
}

void AssistantWorker::postToProcessor (std::function<void (KorvaxProcessor&)> step)
{
    int generation = 0;

    {
        const juce::ScopedLock sl (lock);
        generation = callerGeneration();
    }

    juce::MessageManager::callAsync ([token = lifetime, generation, step = std::move (step)]
                                     {
                                         const juce::ScopedLock sl (token->lock);

                                         if (token->processor != nullptr && token->generation.load() == generation)
                                             step (*token->processor); });
}

bool AssistantWorker::readApiKey (juce::String& key) const
{
    const juce::ScopedLock sl (lifetime->lock);

    if (lifetime->processor == nullptr)
        return false;

    key = lifetime->processor->getApiKey();
    return true;
}

bool AssistantWorker::registerStream (juce::WebInputStream& stream)
{
    auto launchWatch = false;

    {
        const juce::ScopedLock sl (lock);

        // A request cancelled before it connected must not connect at all.
        if (shuttingDown || callerGeneration() != lifetime->generation.load())
            return false;

        const auto limitMs = (juce::uint32) juce::jmax (1, settings.totalTimeoutMs);
        activeStreams.push_back ({ &stream, juce::Time::getMillisecondCounter() + limitMs, false });
        launchWatch = ! watchActive;
        watchActive = true;
    }

    // Requests made directly (requestParametersFromText) are watched as well as queued ones.
    auto self = launchWatch ? weak_from_this().lock() : nullptr;

    if (launchWatch && (self == nullptr || ! juce::Thread::launch ([self]
                                                                   { self->watchDeadlines(); })))
    {
        // Without a watch only curl's own limits apply; shutting down still cancels.
        const juce::ScopedLock sl (lock);
        watchActive = false;
    }

    streamsChanged.signal();
    return true;
}

bool AssistantWorker::unregisterStream (juce::WebInputStream& stream)
{
    auto ranItsCourse = false;

    {
        const juce::ScopedLock sl (lock);
        const auto found = std::find_if (activeStreams.begin(), activeStreams.end(),
                                         [&stream] (const ActiveStream& active)
                                         { return active.stream == &stream; });

        if (found == activeStreams.end())
            return false;

        ranItsCourse = ! found->cancelled;
        activeStreams.erase (found);
    }

    // The watch ends with the last stream.
    streamsChanged.signal();
    return ranItsCourse;
}

void AssistantWorker::runQueue()
{
    for (;;)
    {
        PendingRequest next;

        {
            const juce::ScopedLock sl (lock);

            if (shuttingDown || queue.empty())
            {
                runnerActive = false;
                runnerFinished.signal();
                break;
            }

            next = std::move (queue.front());
            queue.pop_front();
            runningGeneration = next.generation;
            runnerThreadId = juce::Thread::getCurrentThreadId();
        }

        juce::String key;

        if (! readApiKey (key))
            continue;

        KorvaxProcessor::runAssistantRequest (key, next.description, std::move (next.onResult), *this);
    }
}

void AssistantWorker::watchDeadlines()
{
    // curl's own limits (connect time, and a low-speed limit once connected) do not bound a peer
    // that keeps sending slowly: the total limit is enforced here, from outside the request.
    for (;;)
    {
        auto waitMs = longestWatchWaitMs;

        {
            const juce::ScopedLock sl (lock);

            if (activeStreams.empty())
            {
                watchActive = false;
                return;
            }

            const auto now = juce::Time::getMillisecondCounter();

            for (auto& active : activeStreams)
            {
                const auto remaining = (juce::int32) (active.deadlineMs - now);

                if (active.cancelled)
                    continue;

                if (remaining <= 0)
                {
                    active.cancelled = true;
                    active.stream->cancel();
                }
                else
                {
                    waitMs = juce::jmin (waitMs, (juce::uint32) remaining);
                }
            }
        }

        streamsChanged.wait ((int) waitMs);
    }
}
