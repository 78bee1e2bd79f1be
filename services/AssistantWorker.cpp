#include "services/AssistantWorker.h"

#include "engine/KorvaxProcessor.h"

AssistantWorker::AssistantWorker (KorvaxProcessor& owner)
    : juce::Thread ("Vexatone assistant"), processor (owner)
{
}

AssistantWorker::~AssistantWorker()
{
    {
        // Taken while a posted step runs, so a step never races with the processor's end.
        const juce::ScopedLock sl (lifetime->lock);
        lifetime->alive = false;
    }

    {
        const juce::ScopedLock sl (lock);
        shuttingDown = true;
        queue.clear();

        // Without this the destructor would wait for the full connection time-out.
        for (auto* stream : activeStreams)
            stream->cancel();
    }

    stopThread (-1);
}

void AssistantWorker::ask (const juce::String& description, ResultCallback onResult)
{
    {
        const juce::ScopedLock sl (lock);

        if (shuttingDown)
            return;

        queue.push_back ({ description, std::move (onResult), lifetime->generation.load() });
    }

    startThread();
    notify();
}

void AssistantWorker::cancelAll()
{
    const juce::ScopedLock sl (lock);

    // Steps run on the message thread, as this does: whatever is still queued there is dropped.
    ++lifetime->generation;
    queue.clear();

    for (auto* stream : activeStreams)
        stream->cancel();
}

int AssistantWorker::callerGeneration() const
{
    // A request called directly, not through the queue, belongs to the current generation.
    return juce::Thread::getCurrentThreadId() == getThreadId() ? runningGeneration : lifetime->generation.load();
}

void AssistantWorker::setSettings (const AssistantSettings& newSettings)
{
    const juce::ScopedLock sl (lock);
    settings = newSettings;
}

AssistantSettings AssistantWorker::getSettings() const
{
    const juce::ScopedLock sl (lock);
    return settings;
}

void AssistantWorker::postToMessageThread (std::function<void()> step)
{
    int generation = 0;

    {
        const juce::ScopedLock sl (lock);
        generation = callerGeneration();
    }

    juce::MessageManager::callAsync ([token = lifetime, generation, step = std::move (step)]
                                     {
                                         const juce::ScopedLock sl (token->lock);

                                         if (token->alive && token->generation.load() == generation)
                                             step();
                                     });
}

bool AssistantWorker::registerStream (juce::WebInputStream& stream)
{
    const juce::ScopedLock sl (lock);

    // A request cancelled before it connected must not connect at all.
    if (shuttingDown || callerGeneration() != lifetime->generation.load())
        return false;

    activeStreams.add (&stream);
    return true;
}

void AssistantWorker::unregisterStream (juce::WebInputStream& stream)
{
    const juce::ScopedLock sl (lock);
    activeStreams.removeFirstMatchingValue (&stream);
}

void AssistantWorker::run()
{
    while (! threadShouldExit())
    {
        PendingRequest next;
        bool hasNext = false;

        {
            const juce::ScopedLock sl (lock);

            if (! shuttingDown && ! queue.empty())
            {
                next = std::move (queue.front());
                queue.pop_front();
                hasNext = true;
                runningGeneration = next.generation;
            }
        }

        // notify() leaves the event set, so a request queued just before this wait is not missed.
        if (hasNext)
            processor.requestParametersFromText (next.description, std::move (next.onResult), *this);
        else
            wait (-1);
    }
}
