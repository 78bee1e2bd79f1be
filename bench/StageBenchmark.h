#pragma once

#include "bench/TextTable.h"

/**
    Cost of each stage alone and of the full chain: ns per stereo frame and the real-time factor
    at 48 kHz with 256-sample blocks, from the thread's CPU time (so other work on the machine
    does not count). Every configuration has its own processor; repetitions take turns across
    the configurations so that slow phases of the machine hit all of them.
*/
class StageBenchmark
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    struct Result
    {
        juce::String name;
        double medianNsPerFrame = 0.0;
        double bestNsPerFrame = 0.0;
    };

    /** onlySetup: the index of one configuration to run alone (for a profiler), or -1 for all. */
    static std::vector<Result> measure (double secondsPerRepetition, int repetitions, int onlySetup = -1);
    static TextTable makeTable (const std::vector<Result>& results);
};
