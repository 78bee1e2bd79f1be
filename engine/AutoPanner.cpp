#include "engine/AutoPanner.h"

void AutoPanner::prepare (float startPan) noexcept
{
    panPhase = 0.0f;
    position.reset (std::clamp (startPan, -1.0f, 1.0f));
}

void AutoPanner::beginBlock (float pan, float depth, float phaseIncrement, int glideSamples) noexcept
{
    // A NaN position would never settle; it is taken as the centre.
    position.setTarget (std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f, glideSamples);
    panDepth = std::clamp (depth, 0.0f, 1.0f);
    panIncrement = std::isfinite (phaseIncrement) ? phaseIncrement : 0.0f;
    lfoOn = panDepth > 0.001f;
}
