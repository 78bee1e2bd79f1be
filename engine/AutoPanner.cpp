#include "engine/AutoPanner.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void AutoPanner::beginBlock (float pan, float depth, float phaseIncrement) noexcept
{
    panPosition = std::clamp (pan, -1.0f, 1.0f);
    panDepth = std::clamp (depth, 0.0f, 1.0f);
    panIncrement = std::isfinite (phaseIncrement) ? phaseIncrement : 0.0f;
}

void AutoPanner::process (float& left, float& right) noexcept
{
    auto p = panPosition;

    if (panDepth > 0.001f)
    {
        panPhase += panIncrement;

        if (panPhase > 1.0f)
            panPhase -= std::floor (panPhase);

        p = std::clamp (std::sin (juce::MathConstants<float>::twoPi * panPhase) * panDepth + panPosition, -1.0f, 1.0f);
    }

    if (std::abs (p) > 0.0001f)
    {
        // Constant power: the two gains are cos and sin of a quarter turn across the field,
        // scaled so the centre is unity.
        const auto theta = (p + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        left *= std::cos (theta) * juce::MathConstants<float>::sqrt2;
        right *= std::sin (theta) * juce::MathConstants<float>::sqrt2;
    }
}
