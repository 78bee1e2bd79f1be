#pragma once

#include "bench/TextTable.h"

/** How long destroying a processor takes while its assistant request is stuck on a peer that
    never accepts, never answers, barely trickles or stops halfway, and how many threads the
    request leaves running afterwards. */
class AssistantStopBenchmark
{
public:
    static TextTable run (int rounds);
};
