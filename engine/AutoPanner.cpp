#include "engine/AutoPanner.h"

void AutoPanner::beginBlock (float pan, float depth, float phaseIncrement) noexcept
{
    panPosition = std::clamp (pan, -1.0f, 1.0f);
    panDepth = std::clamp (depth, 0.0f, 1.0f);
    panIncrement = std::isfinite (phaseIncrement) ? phaseIncrement : 0.0f;
    lfoOn = panDepth > 0.001f;

    if (! lfoOn)
        gainsFor (panPosition, blockGainLeft, blockGainRight);
}
