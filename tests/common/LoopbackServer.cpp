/*
 * Accepts one HTTP connection at a time on a background thread, reads one request from it, then
 * answers, holds or trickles as the last setter call chose. The setters and getRequests take a
 * lock, as serve does while it records the request and builds the reply. The sending happens after
 * that lock is released, so a slow client does not hold up the test's thread. The loops that wait
 * for a connection, for request bytes or for the client to leave poll in short steps and check the
 * exit flag each time round.
 */
#include "common/LoopbackServer.h"

#include <cerrno>
#include <sys/socket.h>

namespace
{
// The longest one socket wait lasts, and so about how late a polling loop notices that the thread
// should stop.
constexpr int pollMs = 50;
} // namespace

LoopbackServer::LoopbackServer (bool recordRequests) : juce::Thread ("Loopback server"),
                                                       recording (recordRequests)
{
    // The listener is bound before the thread starts, so getAddress is ready once the constructor
    // returns. If binding fails, port stays 0.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();

    startThread();
}

LoopbackServer::~LoopbackServer()
{
    // run() polls the listener, so the thread has to end before the socket is closed.
    stopThread (10000);
    listener.close();
}

juce::String LoopbackServer::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void LoopbackServer::setReply (int status, const juce::String& body)
{
    setReply (status, body.toRawUTF8(), body.getNumBytesAsUTF8());
}

void LoopbackServer::setReply (int status, const void* body, size_t numBytes)
{
    const juce::ScopedLock sl (lock);
    replyStatus = status;
    replyBody.replaceAll (body, numBytes);
    // Every setter writes all three mode flags, so at most one is on and the last call wins.
    neverAnswer = false;
    trickle = false;
    hangAfterAnswering = false;
}

void LoopbackServer::setNeverAnswer()
{
    const juce::ScopedLock sl (lock);
    neverAnswer = true;
    trickle = false;
    hangAfterAnswering = false;
}

void LoopbackServer::setTrickle (int bytesPerBurst, int burstIntervalMs)
{
    const juce::ScopedLock sl (lock);
    trickle = true;
    // At least one byte and one millisecond, so each burst makes progress; setTrickle (1, 1000)
    // sends one byte a second.
    trickleBytes = juce::jlimit (1, 256, bytesPerBurst);
    trickleIntervalMs = juce::jmax (1, burstIntervalMs);
    neverAnswer = false;
    hangAfterAnswering = false;
}

void LoopbackServer::setAnswerThenHang()
{
    const juce::ScopedLock sl (lock);
    replyStatus = 200;
    const juce::String body ("{\"response\": \"{\\\"glitchAmount\\\": 0.5}\", \"done\": true}");
    replyBody.replaceAll (body.toRawUTF8(), body.getNumBytesAsUTF8());
    hangAfterAnswering = true;
    neverAnswer = false;
    trickle = false;
}

std::vector<LoopbackServer::Request> LoopbackServer::getRequests() const
{
    // The copy is made under the lock, so the caller can walk it while the server thread appends
    // more.
    const juce::ScopedLock sl (lock);
    return requests;
}

void LoopbackServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;

        // The accepted socket is owned here and closes when serve returns, which also tells the
        // client that the reply is over.
        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
            serve (*client);
    }
}

void LoopbackServer::serve (juce::StreamingSocket& client)
{
    Request request;

    if (! readRequest (client, request))
        return;

    juce::MemoryBlock reply;
    bool hold = false;
    bool slowForEver = false;
    bool hangHalfway = false;
    int burstBytes = 4;
    int burstIntervalMs = 5;

    {
        const juce::ScopedLock sl (lock);

        // Recorded before anything is sent, so a client that has its answer can already find the
        // request in getRequests.
        if (recording)
            requests.push_back (request);

        // The length counts bytes, not characters. Any status but 200 gets the same reason phrase,
        // as in "HTTP/1.1 404 Error".
        const auto head = "HTTP/1.1 " + juce::String (replyStatus) + (replyStatus == 200 ? " OK" : " Error")
                          + "\r\nContent-Type: application/json\r\nContent-Length: " + juce::String ((juce::int64) replyBody.getSize())
                          + "\r\nConnection: close\r\n\r\n";
        reply.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        reply.append (replyBody.getData(), replyBody.getSize());
        hold = neverAnswer;
        slowForEver = trickle;
        hangHalfway = hangAfterAnswering;
        burstBytes = trickleBytes;
        burstIntervalMs = trickleIntervalMs;
    }

    if (hold)
    {
        holdUntilClosed (client);
        return;
    }

    if (slowForEver)
    {
        trickleUntilClosed (client, burstBytes, burstIntervalMs);
        return;
    }

    // With a 61-byte body, 61 / 2 = 30 bytes are withheld: the headers and 31 bytes go out.
    if (hangHalfway)
    {
        // The Content-Length promises the whole body; half of it comes, then silence.
        sendAll (client, reply.getData(), reply.getSize() - replyBody.getSize() / 2);
        holdUntilClosed (client);
        return;
    }

    sendAll (client, reply.getData(), reply.getSize());
}

// Gathers bytes until the headers and the announced body are complete. Returns false when the
// thread is stopping or the connection closes or fails first.
bool LoopbackServer::readRequest (juce::StreamingSocket& client, Request& request)
{
    std::string received;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    bool continueSent = false;

    for (;;)
    {
        if (headerEnd == std::string::npos)
        {
            // The search covers everything received so far, because the blank line may be split
            // between two reads. Once it is found, the headers are not parsed again.
            headerEnd = received.find ("\r\n\r\n");

            if (headerEnd != std::string::npos)
            {
                const auto lines = juce::StringArray::fromLines (juce::String (received.substr (0, headerEnd)));
                const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
                request.method = requestLine[0];
                // For "/a/b?x=1" the path is "/a/b" and the query "x=1"; without a question mark
                // the query is empty.
                request.path = requestLine[1].upToFirstOccurrenceOf ("?", false, false);
                request.query = requestLine[1].fromFirstOccurrenceOf ("?", false, false);

                for (int i = 1; i < lines.size(); ++i)
                {
                    const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
                    const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();

                    if (name.equalsIgnoreCase ("Content-Type"))
                        request.contentType = value;
                    else if (name.equalsIgnoreCase ("Content-Length"))
                        contentLength = (size_t) value.getLargeIntValue();
                    else if (name.equalsIgnoreCase ("Expect") && value.equalsIgnoreCase ("100-continue") && ! continueSent)
                    {
                        // A client that sent this header may hold its body back until it gets the
                        // interim response, so it must go out before the wait for the body.
                        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                        sendAll (client, goOn.data(), goOn.size());
                        continueSent = true;
                    }
                }
            }
        }

        // The 4 is the length of the blank-line marker: with headerEnd 100 and a 20-byte body, the
        // request is complete at 124 bytes. Without a Content-Length it is complete at the marker.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength)
        {
            request.body = juce::String::fromUTF8 (received.data() + headerEnd + 4, (int) contentLength);
            return true;
        }

        if (threadShouldExit())
            return false;

        if (client.waitUntilReady (true, pollMs) != 1)
            continue;

        char buffer[4096];
        const auto numRead = client.read (buffer, (int) sizeof (buffer), false);

        if (numRead <= 0)
            return false;

        received.append (buffer, (size_t) numRead);
    }
}

void LoopbackServer::holdUntilClosed (juce::StreamingSocket& client)
{
    while (! threadShouldExit())
    {
        if (client.waitUntilReady (true, pollMs) != 1)
            continue;

        char buffer[256];

        // Whatever the client still sends is thrown away; a read of zero or less means it has
        // closed or failed.
        if (client.read (buffer, (int) sizeof (buffer), false) <= 0)
            return;
    }
}

void LoopbackServer::trickleUntilClosed (juce::StreamingSocket& client, int bytesPerBurst, int burstIntervalMs)
{
    // No Content-Length is given, so the client has to read until the connection closes. The JSON
    // string is opened and never ended.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"response\": \"";
    sendAll (client, head.data(), head.size());

    // By default four bytes every 5 ms: about 800 bytes a second, far above curl's low-speed
    // limit of 100. Waiting in short steps keeps a slow trickle quick to notice a closed client.
    const std::string burst ((size_t) bytesPerBurst, 'a');
    auto nextBurst = juce::Time::getMillisecondCounter();

    while (! threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();
        // The wait is clamped to 0 to 50 ms: an overdue burst does not wait, and a one-second
        // interval is spent in short steps.
        const auto ready = client.waitUntilReady (true, juce::jlimit (0, pollMs, (int) (nextBurst - now)));

        if (ready < 0)
            return;

        char buffer[256];

        // Incoming bytes must be drained, or the socket would stay ready and the loop would spin
        // until the next burst.
        if (ready == 1 && client.read (buffer, (int) sizeof (buffer), false) <= 0)
            return;

        // The signed difference stays right when the 32-bit counter wraps: a burst due at 5 with
        // the counter at 0xFFFFFFFE gives -7, not yet due.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - nextBurst) < 0)
            continue;

        // Counting from the due time, not from now, keeps the average rate after a late wake-up.
        nextBurst += (juce::uint32) burstIntervalMs;

        if (::send (client.getRawSocketHandle(), burst.data(), burst.size(), MSG_NOSIGNAL) != (ssize_t) burst.size())
            return;
    }
}

void LoopbackServer::sendAll (juce::StreamingSocket& client, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // MSG_NOSIGNAL: a client that already left must not end the test program with SIGPIPE.
        const auto sent = ::send (client.getRawSocketHandle(), bytes, numBytes, MSG_NOSIGNAL);

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // The accepted socket does not block: wait until the client has read some.
            if (client.waitUntilReady (false, pollMs) < 0)
                return;

            continue;
        }

        if (sent <= 0)
            return;

        // send may take only part of the data, so the next round continues after the bytes it
        // accepted.
        bytes += sent;
        numBytes -= (size_t) sent;
    }
}
