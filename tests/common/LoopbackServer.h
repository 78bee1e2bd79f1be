#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    A small HTTP server on 127.0.0.1 (a free port) that stands in for a language-model service:
    it records every request and answers each with the canned reply (its bytes sent exactly as
    given, whatever they hold), a reply that never ends, or no answer at all. One connection at
    a time, on its own thread.
*/
class LoopbackServer final : private juce::Thread
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        juce::String query;
        juce::String contentType;
        juce::String body;
    };

    /** A server for millions of requests (a fuzzer's) can keep no record of them. */
    explicit LoopbackServer (bool recordRequests = true);
    ~LoopbackServer() override;

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** Every later request gets this reply. */
    void setReply (int status, const juce::String& body);

    /** Every later request gets these bytes as the reply's body: a fuzzed reply must reach the
        client unchanged, not after a round trip through a juce::String. */
    void setReply (int status, const void* body, size_t numBytes);

    /** Every later request is read and then left waiting until the client gives up. */
    void setNeverAnswer();

    /** Every later request gets a reply that never ends: headers, then a few bytes of body every
        few milliseconds, fast enough for curl's low-speed limit, until the client gives up. With
        other figures (one byte a second), a peer that barely answers at all. */
    void setTrickle (int bytesPerBurst = 4, int burstIntervalMs = 5);

    /** Every later request gets the headers and the first half of a reply's body, then nothing
        more until the client gives up. */
    void setAnswerThenHang();

    std::vector<Request> getRequests() const;

private:
    void run() override;
    void serve (juce::StreamingSocket& client);
    bool readRequest (juce::StreamingSocket& client, Request& request);
    void holdUntilClosed (juce::StreamingSocket& client);
    void trickleUntilClosed (juce::StreamingSocket& client, int bytesPerBurst, int burstIntervalMs);
    static void sendAll (juce::StreamingSocket& client, const void* data, size_t numBytes);

    juce::StreamingSocket listener;
    int port = 0;
    const bool recording;

    mutable juce::CriticalSection lock;
    std::vector<Request> requests;
    int replyStatus = 200;
    juce::MemoryBlock replyBody;
    bool neverAnswer = false;
    bool trickle = false;
    int trickleBytes = 4;
    int trickleIntervalMs = 5;
    bool hangAfterAnswering = false;
};
