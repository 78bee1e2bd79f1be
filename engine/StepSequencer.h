#pragma once

#include "engine/ParameterTable.h"
#include "engine/PlayPosition.h"

#include <array>
#include <atomic>

/**
    The step pattern, locked to the transport: the step playing at position p is
    floor ((p - bar start) / step length) modulo the number of steps, so the pattern starts again on
    every bar line. Each block it lists where the playing step changes; consecutive steps of the
    same mode are one event, the pattern's first step always starts one afresh, and a jump (a loop
    back, a locate) starts the step it lands in. Nothing is counted from where the last block
    ended: every block is placed from the position alone.
*/
class StepSequencer
{
public:
    /** What the pattern's parameters say for a block. */
    struct Pattern
    {
        bool on = false;
        double stepBeats = 0.25;
        int numSteps = vexatone::numSteps;
        std::array<int, vexatone::numSteps> steps {}; // 0 rest, else mode + 1
    };

    /** From here on, the step plays value (0 rest, mode + 1, or stopped when step is -1). */
    struct Change
    {
        int offset = 0;
        int step = -1;
        int value = 0;
    };

    static constexpr int maxChanges = 512;
    using Changes = std::array<Change, maxChanges>;

    /** The changes within a block of numSamples at the position (whose grid must be playing for
        any step to play); returns how many it wrote. */
    int collect (const Pattern& pattern, const PlayPosition& position, bool gridPlaying, double samplesPerBeat,
                 int numSamples, Changes& changes) noexcept;

    /** The step playing now, or -1; any thread, for the editor. */
    int getPlayingStep() const noexcept { return playingStepShown.load (std::memory_order_relaxed); }

    void reset() noexcept;

private:
    void add (Changes& changes, int& count, int offset, int step, int value) noexcept;

    int playingStep = -1;
    int playingValue = 0;
    std::atomic<int> playingStepShown { -1 };
};
