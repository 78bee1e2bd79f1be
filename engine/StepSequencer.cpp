/*
 * Lists the samples within an audio block at which the playing step changes. collect finds the
 * step at the block's start, then walks the later step lines and passes each to add, which filters
 * out what is no news. The playing step and value carry over from block to block, so reset is
 * needed to forget them. An atomic copy of the step serves other threads.
 */
#include "engine/StepSequencer.h"

#include "engine/TransportClock.h"

#include <algorithm>
#include <cmath>

void StepSequencer::reset() noexcept
{
    playingStep = -1;
    playingValue = 0;
    playingStepShown.store (-1, std::memory_order_relaxed);
}

void StepSequencer::add (Changes& changes, int& count, int offset, int step, int value) noexcept
{
    // The pattern's first step and any step that does not follow the one playing start afresh;
    // otherwise only a new value is news.
    const auto follows = playingStep >= 0 && step == playingStep + 1;
    const auto news = step < 0 ? playingStep >= 0 : (step == 0 || ! follows || value != playingValue);

    // Updated even when the change is no news or the list is full, so the next comparison is with
    // the latest step.
    if (step != playingStep || step < 0)
    {
        playingStep = step;
        playingValue = step < 0 ? 0 : value;
    }

    if (news && count < maxChanges)
        changes[(size_t) count++] = { offset, step, step < 0 ? 0 : value };
}

int StepSequencer::collect (const Pattern& pattern, const PlayPosition& position, bool gridPlaying, double samplesPerBeat,
                            int numSamples, Changes& changes) noexcept
{
    int count = 0;

    if (! pattern.on || ! gridPlaying || samplesPerBeat <= 0.0 || pattern.stepBeats <= 0.0)
    {
        // One stop at offset 0; add then sets playingStep to -1, so further stopped blocks list
        // nothing.
        if (playingStep >= 0)
            add (changes, count, 0, -1, 0);

        playingStepShown.store (-1, std::memory_order_relaxed);
        return count;
    }

    const auto numSteps = std::clamp (pattern.numSteps, 1, vexatone::numSteps);
    const auto stepBeats = pattern.stepBeats;
    const auto bar = TransportClock::barBeats (position);
    const auto blockStart = position.ppq;
    const auto blockEnd = blockStart + (double) numSamples / samplesPerBeat;

    auto stepAt = [&] (double barStart, double ppq)
    {
        // The small addition absorbs rounding: 2.9999999999 steps into the bar counts as step 3.
        const auto index = (long long) std::floor ((ppq - barStart) / stepBeats + 1.0e-9);
        return (int) (index % numSteps);
    };

    // The first sample at or after the line; the small subtraction keeps 100.0000001 at 100
    // instead of 101.
    auto offsetOf = [&] (double ppq)
    { return (int) std::ceil ((ppq - blockStart) * samplesPerBeat - 1.0e-6); };

    // Where the block starts: the step there, unless it is the one already playing.
    auto barStart = position.barStartPpq;
    const auto first = stepAt (barStart, blockStart);

    if (first != playingStep)
        add (changes, count, 0, first, pattern.steps[(size_t) first]);

    // Every step line after it within the block, bar by bar: each bar line restarts the steps.
    for (; barStart < blockEnd; barStart += bar)
    {
        const auto barEnd = barStart + bar;
        // Later bars start after blockStart, so the quotient is negative and k begins at 0.
        auto k = std::max (0.0, std::floor ((blockStart - barStart) / stepBeats + 1.0e-9));

        for (;; k += 1.0)
        {
            const auto line = barStart + k * stepBeats;

            if (line >= barEnd - 1.0e-9 || line >= blockEnd)
                break;

            const auto offset = offsetOf (line);

            // Offset 0 was settled by the check of the first step; a line rounded up to numSamples
            // belongs to the next block.
            if (offset <= 0 || offset >= numSamples)
                continue;

            const auto step = (int) ((long long) k % numSteps);
            add (changes, count, offset, step, pattern.steps[(size_t) step]);
        }
    }

    playingStepShown.store (playingStep, std::memory_order_relaxed);
    return count;
}
