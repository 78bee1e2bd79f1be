#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/**
    Sine, cosine, log2 and exp2 for the audio thread's per-sample, per-bin and control-rate work,
    as short polynomials instead of library calls: within a few units in the last place of float,
    so results match the library's to float rounding, at a small fraction of the cost, and loops
    over them vectorise.
*/
namespace vexatone::fastMath
{
/** sin (x) and cos (x) for |x| <= pi / 4 (minimax polynomials of degree 7 and 8). */
inline void sinCosNearZero (float x, float& sine, float& cosine) noexcept
{
    const auto z = x * x;
    sine = x + x * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    cosine = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
}

/** sin and cos (2 pi turns) for turns in 0..1: the quarter turn nearest to the angle, then the
    polynomials on the rest. Free of branches, so loops over it vectorise. */
inline void sinCosOfTurnsInRange (float turns, float& sineOut, float& cosineOut) noexcept
{
    const auto quarters = 4.0f * turns;
    const auto nearest = (int) (quarters + 0.5f);
    const auto rest = (quarters - (float) nearest) * 1.57079632679489662f;

    float sine, cosine;
    sinCosNearZero (rest, sine, cosine);

    // The cosine is the sine a quarter turn further on.
    const auto sineValue = (nearest & 1) != 0 ? cosine : sine;
    const auto cosineValue = (nearest & 1) != 0 ? sine : cosine;
    sineOut = (nearest & 2) != 0 ? -sineValue : sineValue;
    cosineOut = ((nearest + 1) & 2) != 0 ? -cosineValue : cosineValue;
}

/** sin (2 pi turns) for turns in 0..1 (the unused cosine costs nothing once inlined). */
inline float sinOfTurnsInRange (float turns) noexcept
{
    float sine, cosine;
    sinCosOfTurnsInRange (turns, sine, cosine);
    return sine;
}

/** Any number of turns, brought into 0..1 first (0 for a non-finite one). */
inline float wrapTurns (float turns) noexcept
{
    if (turns >= 0.0f && turns <= 1.0f)
        return turns;

    turns -= std::floor (turns);
    return std::isfinite (turns) ? turns : 0.0f;
}

/** log2 (x) for a positive, normal x: the exponent from the bits, then log2 of the mantissa m
    (brought into 0.71..1.41) from the series 2 / ln 2 (t + t^3 / 3 + ... + t^9 / 9) with
    t = (m - 1) / (m + 1), |t| < 0.172, whose next term is below float precision. */
inline float log2OfPositive (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // Mantissas of 1.41 and above count as half of twice the value.
    const auto upper = (bits & 0x007fffffu) >= 0x003504f3u ? 1u : 0u;
    const auto exponent = (int) ((bits >> 23) & 0xffu) - 127 + (int) upper;
    const auto mantissaBits = (bits & 0x007fffffu) | (upper != 0 ? 0x3f000000u : 0x3f800000u);

    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    const auto t = (m - 1.0f) / (m + 1.0f);
    const auto t2 = t * t;
    const auto series = t * (2.0f + t2 * (2.0f / 3.0f + t2 * (2.0f / 5.0f + t2 * (2.0f / 7.0f + t2 * (2.0f / 9.0f)))));
    return (float) exponent + series * 1.44269504088896341f;
}

/** sin (x) and cos (x) for 0 <= x < pi / 2, each within 2 units in the last place of float: the
    polynomials near zero, and above pi / 4 on the distance to pi / 2 (sine and cosine trade
    places), taken with pi / 2 in two parts so that the difference is exact. */
inline void sinCosInQuarterTurn (float x, float& sineOut, float& cosineOut) noexcept
{
    constexpr auto halfPiHigh = 1.57079637050628662f;    // pi / 2 rounded to float (above it)
    constexpr auto halfPiLow = -4.37113900630947700e-8f; // pi / 2 - halfPiHigh

    const auto beyond = x > 0.785398163397448310f;
    const auto angle = beyond ? (halfPiHigh - x) + halfPiLow : x;

    float sine, cosine;
    sinCosNearZero (angle, sine, cosine);
    sineOut = beyond ? cosine : sine;
    cosineOut = beyond ? sine : cosine;
}

/** 2 to the power x within 2 units in the last place of float, exact for whole x: the nearest
    whole number n goes into the exponent bits, 2^(x - n) with |x - n| <= 0.5 comes from the
    series of e^(t ln 2) to t^7, whose next term is below float precision. x is clamped to
    -126..127, so the result is always a normal float; a NaN gives 2^-126.

    It sits on the filter's control path, where each step waits for the last, so both parts are
    short chains: n from adding and taking away 1.5 * 2^23 (float addition rounds to the nearest
    whole number there), and the series in pairs of terms (t^2 and t^4 alongside). */
inline float exp2Clamped (float x) noexcept
{
    x = x > -126.0f ? (x < 127.0f ? x : 127.0f) : -126.0f;

    constexpr auto roundingShift = 12582912.0f; // 1.5 * 2^23
    const auto nearest = (x + roundingShift) - roundingShift;
    const auto t = x - nearest;

    constexpr float c1 = 6.93147180559945309e-1f, c2 = 2.40226506959100712e-1f, c3 = 5.55041086648215800e-2f,
                    c4 = 9.61812910762847716e-3f, c5 = 1.33335581464284434e-3f, c6 = 1.54035303933816099e-4f,
                    c7 = 1.52527338040598403e-5f;
    const auto t2 = t * t;
    const auto t4 = t2 * t2;
    const auto low = (1.0f + t * c1) + t2 * (c2 + t * c3);
    const auto high = (c4 + t * c5) + t2 * (c6 + t * c7);
    const auto fraction = low + t4 * high;

    const auto scaleBits = (std::uint32_t) ((int) nearest + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return fraction * scale;
}
} // namespace vexatone::fastMath
