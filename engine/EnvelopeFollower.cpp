/*
 * Turns the attack and release times into per-sample smoothing factors: 5 ms at 48 kHz gives exp
 * (-1/240), about 0.996.
 */
#include "engine/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

void EnvelopeFollower::prepare (double sampleRate) noexcept
{
    const auto sr = (float) sampleRate;
    attack = std::exp (-1.0f / (sr * 0.005f));
    release = std::exp (-1.0f / (sr * 0.08f));

    reset();
}
