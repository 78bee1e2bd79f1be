#pragma once

#include <juce_core/juce_core.h>

/**
    An address on the loopback host where nothing listens, for as long as this object lives: the
    port stays bound but never listens, so a connection there is refused, and no server of this
    test, or of one running beside it, can be given the port meanwhile (a port bound and released
    again could be handed to the next server to ask, which would then answer).
*/
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();

    /** "http://127.0.0.1:" and the port. */
    juce::String getAddress() const;

private:
    int socketHandle = -1;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (ClosedPort)
};
