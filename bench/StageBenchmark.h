#pragma once

#include "bench/TextTable.h"
#include "engine/CpuFeatures.h"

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

    /** The results of one instruction-set level. */
    struct LevelResults
    {
        CpuFeatures::Level level;
        std::vector<Result> results;
    };

    /** Every configuration at every level given (each must run here), the levels taking turns
        too. onlySetup: the index of one configuration to run alone (for a profiler), or -1 for all. */
    static std::vector<LevelResults> measure (double secondsPerRepetition, int repetitions,
                                              const std::vector<CpuFeatures::Level>& levels, int onlySetup = -1);

    /** A table of a level's results. */
    static TextTable makeTable (const LevelResults& results);

    /** The levels' names as the command line takes them: baseline, avx (AVX2), avx512. */
    static juce::String nameOf (CpuFeatures::Level level);
};
