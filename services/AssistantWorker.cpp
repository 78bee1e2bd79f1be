#include "services/AssistantWorker.h"

#include "engine/KorvaxProcessor.h"
#include "services/AssistantTransfer.h"

#include <algorithm>

AssistantWorker::AssistantWorker (KorvaxProcessor& owner)
{
    lifetime->processor = &owner;
    transfersFinished.signal();
}

AssistantWorker::~AssistantWorker()
{
    // shutDown only matters here if nobody called it.
    shutDown();
}

void AssistantWorker::shutDown()
{
    {
        // Taken while a posted step runs, so a step never races with the processor's end.
        const juce::ScopedLock sl (lifetime->lock);
        lifetime->processor = nullptr;
    }

    std::thread finishing;

    {
        const juce::ScopedLock sl (lock);

        if (shuttingDown)
            return;

        shuttingDown = true;
        queue.clear();

        for (auto* transfer : activeTransfers)
            transfer->stop();

        finishing = std::move (runner);
    }

    // The runner sees the shutdown as soon as its transfer returns, and takes nothing more.
    if (finishing.joinable())
        finishing.join();

    // Requests made directly run on their callers' threads, which only they can join.
    transfersFinished.wait (stopWaitMs);
}

void AssistantWorker::ask (const juce::String& description, ResultCallback onResult)
{
    const juce::ScopedLock sl (lock);

    if (shuttingDown)
        return;

    queue.push_back ({ description, std::move (onResult), lifetime->generation.load() });

    if (runnerActive)
        return;

    // A runner that has emptied the queue has left its loop, or is about to: joining is quick.
    if (runner.joinable())
        runner.join();

    runnerActive = true;
    runner = std::thread ([this]
                          { runQueue(); });
}

void AssistantWorker::cancelAll()
{
    const juce::ScopedLock sl (lock);

    // Steps run on the message thread, as this does: whatever is still queued there is dropped.
    ++lifetime->generation;
    queue.clear();

    for (auto* transfer : activeTransfers)
        transfer->stop();
}

int AssistantWorker::callerGeneration() const
{
    // A request called directly, not through the queue, belongs to the current generation.
    return std::this_thread::get_id() == runnerThreadId ? runningGeneration : lifetime->generation.load();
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
    postToProcessor ([stepToRun = std::move (step)] (KorvaxProcessor&)
                     { stepToRun(); });
}

void AssistantWorker::postToProcessor (std::function<void (KorvaxProcessor&)> step)
{
    int generation = 0;

    {
        const juce::ScopedLock sl (lock);
        generation = callerGeneration();
    }

    juce::MessageManager::callAsync ([token = lifetime, generation, stepToRun = std::move (step)]
                                     {
                                         const juce::ScopedLock sl (token->lock);

                                         if (token->processor != nullptr && token->generation.load() == generation)
                                             stepToRun (*token->processor); });
}

bool AssistantWorker::readApiKey (juce::String& key) const
{
    const juce::ScopedLock sl (lifetime->lock);

    if (lifetime->processor == nullptr)
        return false;

    key = lifetime->processor->getApiKey();
    return true;
}

bool AssistantWorker::registerTransfer (AssistantTransfer& transfer)
{
    const juce::ScopedLock sl (lock);

    // A request cancelled before it connected must not connect at all.
    if (shuttingDown || callerGeneration() != lifetime->generation.load())
        return false;

    activeTransfers.push_back (&transfer);
    transfersFinished.reset();
    return true;
}

void AssistantWorker::unregisterTransfer (AssistantTransfer& transfer)
{
    const juce::ScopedLock sl (lock);
    activeTransfers.erase (std::remove (activeTransfers.begin(), activeTransfers.end(), &transfer), activeTransfers.end());

    if (activeTransfers.empty())
        transfersFinished.signal();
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
                runnerThreadId = {};
                break;
            }

            next = std::move (queue.front());
            queue.pop_front();
            runningGeneration = next.generation;
            runnerThreadId = std::this_thread::get_id();
        }

        juce::String key;

        if (! readApiKey (key))
            continue;

        KorvaxProcessor::runAssistantRequest (key, next.description, std::move (next.onResult), *this);
    }
}
