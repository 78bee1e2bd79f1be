#pragma once

#include "bench/TextTable.h"

/**
    How evenly the full chain spends its time: every 64-sample block of a long run at 48 kHz is
    timed on its own, with stutter events (each capturing a slice) started by notes throughout,
    and the distribution is given as a fraction of the block period, by kind of block.
*/
class BlockTimingBenchmark
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 64;

    /** Blocks come this many times as often as in real time: a long run in a short time, with
        the thread still sleeping between blocks. */
    static constexpr double pacingSpeedUp = 8.0;

    /** seconds of audio; notesPerSecond events; realtimePriority asks for SCHED_FIFO while timing. */
    static TextTable run (double seconds, double notesPerSecond, bool realtimePriority);
};
