#include "engine/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

void EnvelopeFollower::beginBlock (double sampleRate, bool enabled) noexcept
{
    active = enabled;

    if (! active)
        return;

    const auto sr = (float) sampleRate;
    attack = std::exp (-1.0f / (sr * 0.005f));
    release = std::exp (-1.0f / (sr * 0.08f));
}

void EnvelopeFollower::process (float left, float right) noexcept
{
    if (! active)
        return;

    const auto peak = std::max (std::abs (left), std::abs (right));
    const auto c = peak > envelopeLevel ? attack : release;
    envelopeLevel = peak * (1.0f - c) + c * envelopeLevel;
}
