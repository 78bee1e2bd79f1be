#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    A port on 127.0.0.1 that listens but never accepts: its backlog is filled by connections of
    its own, so a client's connection attempt is neither accepted nor refused and only the
    client's own connect limit ends it.
*/
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

private:
    int listenerSocket = -1;
    int port = 0;
    std::vector<int> fillers;

    JUCE_DECLARE_NON_COPYABLE (SilentListener)
};
