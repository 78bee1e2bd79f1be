#pragma once

#include "services/AssistantSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class KorvaxProcessor;

/**
    The processor's assistant runtime: a background thread that runs queued requests one at a
    time, the service settings, the time limits of a request, and the guards that keep steps
    from reaching a destroyed processor.

    The processor shares ownership with the thread that runs the requests, so a request in flight
    never touches a destroyed worker: a worker must be made with std::make_shared. shutDown drops the queued requests without calling them
    back, cancels the request in flight, turns every step already posted for the processor into a
    no-op and waits at most stopWaitMs for the request's thread.
*/
class AssistantWorker final : public std::enable_shared_from_this<AssistantWorker>
{
public:
    using ResultCallback = std::function<void (const juce::String&)>;

    /** The longest shutDown waits for a cancelled request to leave the network code. A cancelled
        request that is connected leaves within one of curl's waits (under a second). A connection
        attempt that gets no answer at all (or a name lookup that hangs) is waited on by curl
        until the connection limit, and a cancel cannot wake that wait; the thread then finishes
        on its own within that limit, touching nothing but this worker, which it keeps alive. */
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

    /** Lets shutting down and the total time limit cancel a request's stream. Returns false once
        the worker is shutting down: the request must then not connect at all. */
    bool registerStream (juce::WebInputStream& stream);

    /** True when the stream ran its course; false when it was cancelled (time limit or shutdown). */
    bool unregisterStream (juce::WebInputStream& stream);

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

    struct ActiveStream
    {
        juce::WebInputStream* stream = nullptr;
        juce::uint32 deadlineMs = 0;
        bool cancelled = false;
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
    void watchDeadlines();

    std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();

    mutable juce::CriticalSection lock;
    AssistantSettings settings;
    std::deque<PendingRequest> queue;
    std::vector<ActiveStream> activeStreams;
    bool shuttingDown = false;
    bool runnerActive = false;
    bool watchActive = false;
    int runningGeneration = 0;
    juce::Thread::ThreadID runnerThreadId = nullptr;

    /** Signalled whenever the streams change, so the deadline watch looks again. */
    juce::WaitableEvent streamsChanged;
    /** Set while no runner thread exists. */
    juce::WaitableEvent runnerFinished { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantWorker)
};
