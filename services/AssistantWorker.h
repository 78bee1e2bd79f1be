#pragma once

#include "services/AssistantSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class KorvaxProcessor;

/**
    The processor's assistant runtime: a background thread that runs queued requests one at a
    time, the service settings, and the guards that keep steps from reaching a destroyed
    processor.

    Destroying the worker drops the queued requests without calling them back, cancels the
    request in flight and turns every step already posted for the processor into a no-op.
*/
class AssistantWorker final : private juce::Thread
{
public:
    using ResultCallback = std::function<void (const juce::String&)>;

    explicit AssistantWorker (KorvaxProcessor& owner);
    ~AssistantWorker() override;

    /** Queues a request; the thread starts with the first one. */
    void ask (const juce::String& description, ResultCallback onResult);

    /** Drops the queued requests and cancels the one in flight. None of them calls back or
        changes anything after this returns; later requests run as usual. Message thread. */
    void cancelAll();

    void setSettings (const AssistantSettings& newSettings);
    AssistantSettings getSettings() const;

    /** Runs a step on the message thread, provided the processor still exists by then. */
    void postToMessageThread (std::function<void()> step);

    /** Lets shutting down cancel a request's stream. Returns false once the worker is shutting
        down: the request must then not connect at all. */
    bool registerStream (juce::WebInputStream& stream);
    void unregisterStream (juce::WebInputStream& stream);

private:
    struct PendingRequest
    {
        juce::String description;
        ResultCallback onResult;
        int generation = 0;
    };

    /** Shared with the posted steps, which may outlive the worker. */
    struct Lifetime
    {
        juce::CriticalSection lock;
        bool alive = true;

        /** Counts cancelAll calls: a step posted for an earlier generation is dropped. */
        std::atomic<int> generation { 0 };
    };

    /** The generation of the request the calling thread runs (lock held). */
    int callerGeneration() const;

    void run() override;

    KorvaxProcessor& processor;
    std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();

    mutable juce::CriticalSection lock;
    AssistantSettings settings;
    std::deque<PendingRequest> queue;
    juce::Array<juce::WebInputStream*> activeStreams;
    bool shuttingDown = false;
    int runningGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantWorker)
};
