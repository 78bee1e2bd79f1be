/*
 * Accepts a connection, reads one request to its end, sends the stored status and body, and closes
 * the socket when the client object goes out of scope. setReply runs on the caller's thread and
 * serve on the server's, so both take the lock around the stored reply.
 */
#include "RawReplyServer.h"

namespace
{
// Bounds how long an idle server takes to notice that it should stop.
constexpr int pollMs = 20;
constexpr int readTimeoutMs = 2000;
} // namespace

RawReplyServer::RawReplyServer() : juce::Thread ("Raw reply server")
{
    // Port 0 lets the system choose a free port. It is stored before the thread starts and not
    // written again, so getAddress needs no lock.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();

    startThread();
}

RawReplyServer::~RawReplyServer()
{
    // The thread goes first because run still uses the listener; the limit is longer than one read
    // wait of 2000 ms.
    stopThread (5000);
    listener.close();
}

juce::String RawReplyServer::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void RawReplyServer::setReply (int status, const void* body, size_t numBytes)
{
    const juce::ScopedLock sl (lock);
    replyStatus = status;
    replyBody.replaceAll (body, numBytes);
}

void RawReplyServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
            serve (*client);
    }
}

void RawReplyServer::serve (juce::StreamingSocket& client)
{
    // The whole request is read first: closing with unread bytes would reset the connection.
    if (! readRequest (client))
        return;

    juce::MemoryBlock reply;

    {
        // Status, length and body are copied under one lock so they belong together; sending
        // happens after it is released, so a slow client does not hold up setReply.
        const juce::ScopedLock sl (lock);
        const auto head = "HTTP/1.1 " + juce::String (replyStatus) + " Fuzz\r\n"
                          "Content-Type: application/json\r\n"
                          "Content-Length: " + juce::String ((juce::int64) replyBody.getSize()) + "\r\n"
                          "Connection: close\r\n\r\n";
        reply.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        reply.append (replyBody.getData(), replyBody.getSize());
    }

    sendAll (client, reply.getData(), reply.getSize());
}

bool RawReplyServer::readRequest (juce::StreamingSocket& client)
{
    juce::MemoryBlock received;
    char chunk[4096];
    int headerEnd = -1;
    int contentLength = 0;
    bool continueSent = false;

    for (;;)
    {
        // With headers ending at byte 124 and a content length of 50, the request is complete at
        // 174 bytes. Without a length header, it ends with the headers.
        if (headerEnd >= 0 && (int) received.getSize() >= headerEnd + contentLength)
            return true;

        if (client.waitUntilReady (true, readTimeoutMs) != 1)
            return false;

        // false returns whatever has arrived instead of waiting for a full chunk, which a short
        // request would never fill.
        const auto numRead = client.read (chunk, (int) sizeof (chunk), false);

        if (numRead <= 0)
            return false;

        received.append (chunk, (size_t) numRead);

        if (headerEnd < 0)
        {
            const auto text = received.toString();
            const auto end = text.indexOf ("\r\n\r\n");

            if (end < 0)
                continue;

            // The 4 steps past the blank line to the first body byte. The index counts characters,
            // which equals bytes as long as the headers are ASCII.
            headerEnd = end + 4;
            const auto headers = text.substring (0, end).toLowerCase();
            const auto lengthAt = headers.indexOf ("content-length:");

            // 15 is the length of the header name with its colon; the number is read up to the
            // first non-digit.
            if (lengthAt >= 0)
                contentLength = headers.substring (lengthAt + 15).getIntValue();

            // Such a client holds its body back until it gets the interim reply, so the loop could
            // otherwise wait until the read times out.
            if (! continueSent && headers.contains ("expect: 100-continue"))
            {
                continueSent = true;
                const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";

                if (! sendAll (client, interim, sizeof (interim) - 1))
                    return false;
            }
        }
    }
}

bool RawReplyServer::sendAll (juce::StreamingSocket& client, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // A write may take fewer bytes than offered, so the loop moves on by what was sent; the
        // cap keeps the size within an int.
        const auto sent = client.write (bytes, (int) std::min (numBytes, (size_t) 65536));

        if (sent <= 0)
            return false;

        bytes += sent;
        numBytes -= (size_t) sent;
    }

    return true;
}
