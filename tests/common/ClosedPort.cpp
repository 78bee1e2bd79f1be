/*
 * Reserves a loopback port by binding a TCP socket to it and keeping the descriptor open until
 * destruction.
 */
#include "common/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ClosedPort::ClosedPort()
{
    socketHandle = ::socket (AF_INET, SOCK_STREAM, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    // If any of the three calls fails, port stays 0.
    if (socketHandle >= 0
        && ::bind (socketHandle, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (socketHandle, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (socketHandle >= 0)
        ::close (socketHandle);
}

juce::String ClosedPort::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}
