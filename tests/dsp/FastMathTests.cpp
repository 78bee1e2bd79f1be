/*
 * Measures the fast sine, cosine and exp2 approximations against the standard library. The first
 * test sweeps each function's range through a table of function pointers and keeps the worst
 * relative error. The second walks one full turn and keeps the worst absolute error. The last
 * checks exp2 at chosen points for exact equality, including out-of-range inputs.
 */
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fastMath = vexatone::fastMath;

namespace
{
/** The distance from a double reference in units of the last place of float at the reference. */
double ulpsFrom (float actual, double reference)
{
    // The unit is the gap from the reference, rounded to float, up to the next float: 2^-23 at 1.0
    // but 2^-24 at 0.75. At a reference of zero the gap is the smallest subnormal, so sine at 0
    // has to come out as practically exact zero.
    const auto magnitude = (float) std::abs (reference);
    const auto ulp = (double) std::nextafter (magnitude, std::numeric_limits<float>::infinity()) - (double) magnitude;
    return std::abs ((double) actual - reference) / ulp;
}

// Adapts the two-output call to the one-argument signature that the case table's function pointer
// needs.
float sineInQuarterTurn (float x)
{
    float sine, cosine;
    fastMath::sinCosInQuarterTurn (x, sine, cosine);
    return sine;
}

float cosineInQuarterTurn (float x)
{
    float sine, cosine;
    fastMath::sinCosInQuarterTurn (x, sine, cosine);
    return cosine;
}
} // namespace

TEST (FastMath, PolynomialsStayWithinTheirStatedUnitsInTheLastPlace)
{
    // Each function against the double library over its whole range, stepped finely enough to
    // meet every reduction branch and boundary.
    struct Case
    {
        const char* name;
        float from, to;
        int steps;
        double allowedUlps;
        float (*fast) (float);
        double (*reference) (double);
    };

    // Cosine gets a second, denser sweep because it falls to about 7.5e-8 at the end of that
    // range, where a unit in the last place is tiny and cancellation would show.
    const Case cases[] {
        { "sine in a quarter turn", 0.0f, 1.5707f, 400000, 2.0, &sineInQuarterTurn, [] (double x)
          { return std::sin (x); } },
        { "cosine in a quarter turn", 0.0f, 1.5707f, 400000, 2.0, &cosineInQuarterTurn, [] (double x)
          { return std::cos (x); } },
        { "cosine near a quarter turn", 1.55f, 1.57079625f, 100000, 2.0, &cosineInQuarterTurn, [] (double x)
          { return std::cos (x); } },
        { "exp2", -126.0f, 127.0f, 400000, 2.0, &fastMath::exp2Clamped, [] (double x)
          { return std::exp2 (x); } },
        { "exp2 near zero", -1.0f, 1.0f, 400000, 2.0, &fastMath::exp2Clamped, [] (double x)
          { return std::exp2 (x); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto worst = 0.0;
        auto worstAt = c.from;

        for (int i = 0; i <= c.steps; ++i)
        {
            // The reference receives this already rounded float, so rounding of the step itself
            // never counts as error.
            const auto x = c.from + (c.to - c.from) * (float) i / (float) c.steps;
            const auto error = ulpsFrom (c.fast (x), c.reference ((double) x));

            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }

        EXPECT_LE (worst, c.allowedUlps) << "at " << worstAt;
    }
}

TEST (FastMath, SineAndCosineOfTurnsAreWithinFloatRoundingOfTheLibrary)
{
    auto worstSine = 0.0, worstCosine = 0.0;

    for (int i = 0; i <= 1000000; ++i)
    {
        const auto turns = (float) i / 1000000.0f;
        const auto angle = 6.283185307179586 * (double) turns;

        float sine, cosine;
        fastMath::sinCosOfTurnsInRange (turns, sine, cosine);
        ASSERT_EQ (sine, fastMath::sinOfTurnsInRange (turns)) << "at " << turns;

        // Absolute error is used here because sine and cosine cross zero within the turn, where a
        // limit in units of the last place would shrink towards nothing.
        worstSine = std::max (worstSine, std::abs ((double) sine - std::sin (angle)));
        worstCosine = std::max (worstCosine, std::abs ((double) cosine - std::cos (angle)));
    }

    EXPECT_LT (worstSine, 2.0e-7);
    EXPECT_LT (worstCosine, 2.0e-7);
}

TEST (FastMath, Exp2IsExactForWholePowersAndClampsOutOfRange)
{
    struct Case
    {
        float x, expected;
    };

    // Inputs above 127 give 2^127 and those below -126 give the smallest normal float, 2^-126; NaN
    // must also land on that lower bound.
    const Case cases[] {
        { 0.0f, 1.0f },
        { 1.0f, 2.0f },
        { 4.0f, 16.0f },
        { -3.0f, 0.125f },
        { 127.0f, std::ldexp (1.0f, 127) },
        { 500.0f, std::ldexp (1.0f, 127) },
        { std::numeric_limits<float>::infinity(), std::ldexp (1.0f, 127) },
        { -126.0f, std::numeric_limits<float>::min() },
        { -1000.0f, std::numeric_limits<float>::min() },
        { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::min() },
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::min() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fastMath::exp2Clamped (c.x), c.expected) << "2^" << c.x;
}
