#pragma once

#include "services/AssistantSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class AssistantTransfer;
class KorvaxProcessor;

/**
    The processor's assistant runtime: a background thread that runs queued requests one at a
    time, the service settings, and the guards that keep steps from reaching a destroyed
    processor.

    shutDown drops the queued requests without calling them back, stops the transfer in flight,
    turns every step already posted for the processor into a no-op and joins the request thread:
    once it returns, no thread of the worker runs (a host may unload the library next). A stopped
    transfer leaves within milliseconds whatever its peer does.
*/
class AssistantWorker final
{
public:
    using ResultCallback = std::function<void (const juce::String&)>;

    /** The longest shutDown waits for a request made directly (requestParametersFromText) on a
        thread of the caller's, which it cannot join; a stopped transfer leaves in milliseconds. */
    static constexpr int stopWaitMs = 2000;

    explicit AssistantWorker (KorvaxProcessor& owner);
    ~AssistantWorker();

    /** Queues a request; a thread starts for it unless one is running. */
    void ask (const juce::String& description, ResultCallback onResult);

    /** Drops the queued requests and cancels the one in flight. None of them calls back or
        changes anything after this returns; later requests run as usual. Message thread. */
    void cancelAll();

    void setSettings (const AssistantSettings& newSettings);
    AssistantSettings getSettings() const;

    /** Runs a step on the message thread, provided the processor still exists by then. */
    void postToMessageThread (std::function<void()> step);

    /** Runs a step with the processor on the message thread, provided it still exists by then. */
    void postToProcessor (std::function<void (KorvaxProcessor&)> step);

    /** Lets shutting down and cancelling stop a request's transfer. Returns false once the
        request is cancelled or the worker is shutting down: it must then not connect at all. */
    bool registerTransfer (AssistantTransfer& transfer);

    /** Called when the transfer has returned, before it is destroyed. */
    void unregisterTransfer (AssistantTransfer& transfer);

    /** The key for a request about to start, read from the processor while it exists. False
        once the worker is shutting down. */
    bool readApiKey (juce::String& key) const;

    /** Cancels and drops everything, as described above. The processor calls it first thing in
        its destructor; later calls do nothing. Message thread. */
    void shutDown();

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
        KorvaxProcessor* processor = nullptr;

        /** Counts cancelAll calls: a step posted for an earlier generation is dropped. */
        std::atomic<int> generation { 0 };
    };

    /** The generation of the request the calling thread runs (lock held). */
    int callerGeneration() const;

    void runQueue();

    std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();

    mutable juce::CriticalSection lock;
    AssistantSettings settings;
    std::deque<PendingRequest> queue;
    std::vector<AssistantTransfer*> activeTransfers;
    bool shuttingDown = false;
    bool runnerActive = false;
    int runningGeneration = 0;
    std::thread::id runnerThreadId;

    /** The thread that runs the queue; joined before another starts and at shutdown. */
    std::thread runner;

    /** Set whenever no transfer is registered. */
    juce::WaitableEvent transfersFinished { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantWorker)
};
