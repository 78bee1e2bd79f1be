#include "engine/AutoPanner.h"

void AutoPanner::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    reset();
}

void AutoPanner::jumpTo (float pan) noexcept
{
    position.reset (std::clamp (pan, -1.0f, 1.0f));
}

void AutoPanner::setBlockSettings (float pan, float depth, float lfoRateHz, int glideSamples) noexcept
{
    const auto phaseIncrement = lfoRateHz / sampleRate;

    // A NaN position would never settle; it is taken as the centre.
    position.setTarget (std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f, glideSamples);
    panDepth = std::clamp (depth, 0.0f, 1.0f);
    panIncrement = std::isfinite (phaseIncrement) ? phaseIncrement : 0.0f;
    lfoOn = panDepth > 0.001f;
}
