#pragma once

#include <juce_core/juce_core.h>

#include "engine/ParameterTable.h"

#include <cmath>

// The RATE knob and the pad's horizontal axis hold a position 0..1; the processor's rate slot
// holds Hz on a logarithmic sweep of two decades.
namespace vexatone::rateMapping
{
/** The sweep covers the rate parameter's range. */
constexpr float minRateHz = parameterSpecFor (Slot::rate).minValue;
constexpr float maxRateHz = parameterSpecFor (Slot::rate).maxValue;

/** minRateHz at 0, maxRateHz at 1, their geometric mean (1 Hz) at 0.5. */
inline float positionToRateHz (float position) noexcept
{
    return minRateHz * std::pow (maxRateHz / minRateHz, position);
}

/** The inverse of positionToRateHz, for any rate (clamped to the sweep). NaN stays NaN. */
inline float rateHzToPosition (float rateHz) noexcept
{
    const auto clampedHz = juce::jlimit (minRateHz, maxRateHz, rateHz);
    return juce::jlimit (0.0f, 1.0f, std::log10 (clampedHz / minRateHz) / std::log10 (maxRateHz / minRateHz));
}

/** Two decimals below 1 Hz, one below 10 Hz, whole hertz (cut, not rounded) above. */
inline juce::String rateHzText (float rateHz)
{
    if (rateHz < 1.0f)
        return juce::String (rateHz, 2);

    if (rateHz < 10.0f)
        return juce::String (rateHz, 1);

    return juce::String ((int) rateHz);
}
} // namespace vexatone::rateMapping
