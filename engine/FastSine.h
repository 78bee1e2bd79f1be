#pragma once

#include <cmath>

/**
    Sine and cosine for the per-sample modulators, as short polynomials instead of library
    calls: within a few units in the last place of float, so the output matches std::sin and
    std::cos to float rounding, at a small fraction of their cost.
*/
namespace vexatone::fastSine
{
/** sin (x) and cos (x) for |x| <= pi / 4 (minimax polynomials of degree 7 and 8). */
inline void sinCosNearZero (float x, float& sine, float& cosine) noexcept
{
    const auto z = x * x;
    sine = x + x * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    cosine = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
}

/** sin (2 pi turns) for turns in 0..1: the quarter turn nearest to the angle, then the
    polynomial on the rest. Free of branches, so loops over it vectorise. */
inline float sinOfTurnsInRange (float turns) noexcept
{
    const auto quarters = 4.0f * turns;
    const auto nearest = (int) (quarters + 0.5f);
    const auto rest = (quarters - (float) nearest) * 1.57079632679489662f;

    float sine, cosine;
    sinCosNearZero (rest, sine, cosine);

    const auto value = (nearest & 1) != 0 ? cosine : sine;
    return (nearest & 2) != 0 ? -value : value;
}

/** Any number of turns, brought into 0..1 first (0 for a non-finite one). */
inline float wrapTurns (float turns) noexcept
{
    if (turns >= 0.0f && turns <= 1.0f)
        return turns;

    turns -= std::floor (turns);
    return std::isfinite (turns) ? turns : 0.0f;
}

} // namespace vexatone::fastSine
