/*
 * Rounds each sample to the nearest of evenly spaced levels, with the spacing set per block by
 * setCrush.
 */
#include "engine/BitCrusher.h"

#include <cmath>
#include <initializer_list>

void BitCrusher::processRun (float* left, float* right, int numSamples) const noexcept
{
    if (! active)
        return;

    // The writes go through float pointers that could alias the member, so a local copy spares
    // reloading it per sample.
    const auto s = steps;

    for (auto* data : { left, right })
        for (int i = 0; i < numSamples; ++i)
            data[i] = roundHalfAwayFromZero (data[i] * s) / s;
}

void BitCrusher::process (float* left, float* right, int numSamples) const noexcept
{
    cpuBuilds::run<&BitCrusher::processRun> (loopLevel, *this, left, right, numSamples);
}

void BitCrusher::setCrush (float crush) noexcept
{
    // At crush 1, steps is about 2.83, so an input of 0.5 scales to 1.41, rounds to 1 and comes
    // out near 0.354.
    active = crush > 0.001f;
    // 2^15.99 steps per unit just above the threshold down to 2^1.5 at full crush.
    steps = std::pow (2.0f, 16.0f - 14.5f * crush);
}
