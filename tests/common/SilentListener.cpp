#include "common/SilentListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
sockaddr_in loopbackAddress (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

/** Enough to fill a backlog of 0 (Linux queues up to backlog + 1) with room to spare. */
constexpr int numFillers = 4;
} // namespace

SilentListener::SilentListener()
{
    listenerSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    auto address = loopbackAddress (0);
    socklen_t length = sizeof (address);

    if (listenerSocket < 0 || ::bind (listenerSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenerSocket, 0) != 0 || ::getsockname (listenerSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return;

    port = ntohs (address.sin_port);

    // Connections that nobody accepts fill the queue; later attempts then get no answer at all.
    for (int i = 0; i < numFillers; ++i)
    {
        const auto filler = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

        if (filler < 0)
            continue;

        const auto target = loopbackAddress (port);
        ::connect (filler, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
        fillers.push_back (filler);
    }
}

SilentListener::~SilentListener()
{
    for (auto filler : fillers)
        ::close (filler);

    if (listenerSocket >= 0)
        ::close (listenerSocket);
}

juce::String SilentListener::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}
