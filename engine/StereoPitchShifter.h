#pragma once

#include "engine/PitchShifter.h"

#include <array>

/** The pitch stage: a shifter per channel, prepared and reset together so their heads move
    alike and the pair shares the head arithmetic. */
class StereoPitchShifter
{
public:
    explicit StereoPitchShifter (CpuFeatures::Level level = CpuFeatures::best())
        : shifters { PitchShifter { level }, PitchShifter { level } }
    {
    }

    /** The window for a rate (allocates nothing), then reset. */
    void prepare (double sampleRate) noexcept
    {
        for (auto& shifter : shifters)
            shifter.prepare (sampleRate);
    }

    /** Clears both lines and puts the heads back to their start positions. */
    void reset() noexcept
    {
        for (auto& shifter : shifters)
            shifter.reset();
    }

    /** A run of stereo samples in place, at a pitch ratio. */
    void process (float* left, float* right, int numSamples, float ratio) noexcept
    {
        PitchShifter::processPair (shifters[0], left, shifters[1], right, numSamples, ratio);
    }

private:
    std::array<PitchShifter, 2> shifters;
};
