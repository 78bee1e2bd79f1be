#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/**
    One HTTP POST of the assistant, run on the calling thread with libcurl's multi interface, and
    ended from any other thread by stop() within one wake-up of its wait, whatever the peer does:
    connecting, sending, waiting or reading. JUCE's own stream waits inside curl where a cancel
    cannot reach it.

    The request is the one JUCE's URL stream sent before (the same options, headers and limits),
    so services see no difference.
*/
class AssistantTransfer final
{
public:
    struct Request
    {
        /** The whole address, query included. */
        juce::String address;
        juce::String body;
        juce::String contentType { "application/json" };

        /** Limit for connecting, and for a reply that stalls once connected (whole seconds, as
            curl takes them). */
        int connectionTimeoutMs = 30000;

        /** Limit for the whole exchange. */
        int totalTimeoutMs = 120000;

        int maxRedirects = 5;
    };

    struct Outcome
    {
        /** A reply came: it finished, or broke off after some of its body arrived. */
        bool gotReply = false;

        /** Ended by stop(): nothing else here means anything. */
        bool stopped = false;

        juce::String body;
        int statusCode = 0;

        /** Without a reply: why, ready to show ("could not connect to 127.0.0.1:11434:
            Connection refused"). With an empty reply: its HTTP status. */
        juce::String failure;
    };

    explicit AssistantTransfer (Request requestToSend);
    ~AssistantTransfer();

    /** Sends the request and waits for the whole reply. Once only. */
    Outcome perform();

    /** Makes perform() return at once, or not start at all. Any thread. */
    void stop();

private:
    Outcome describeFailure (int curlCode, bool connected, long osErrno, const char* curlMessage) const;
    juce::String peerName() const;

    const Request request;
    juce::MemoryBlock received;

    /** Guards the multi handle between perform() and stop() on another thread. */
    std::mutex handleLock;
    void* multi = nullptr;
    std::atomic<bool> stopRequested { false };

    JUCE_DECLARE_NON_COPYABLE (AssistantTransfer)
};
