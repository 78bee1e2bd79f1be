#pragma once

#include <juce_core/juce_core.h>

/**
    An HTTP server on 127.0.0.1 (a free port) that answers every request with the same raw
    bytes as its body, whatever they hold: a fuzzed reply must reach the client unchanged, not
    after a round trip through a juce::String. One connection at a time, on its own thread.
*/
class RawReplyServer final : private juce::Thread
{
public:
    RawReplyServer();
    ~RawReplyServer() override;

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** Every later request is answered with this status and body. */
    void setReply (int status, const void* body, size_t numBytes);

private:
    void run() override;
    void serve (juce::StreamingSocket& client);
    static bool readRequest (juce::StreamingSocket& client);
    static bool sendAll (juce::StreamingSocket& client, const void* data, size_t numBytes);

    juce::StreamingSocket listener;
    int port = 0;

    juce::CriticalSection lock;
    int replyStatus = 200;
    juce::MemoryBlock replyBody;
};
