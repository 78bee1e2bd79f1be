#pragma once

#include "engine/Biquad.h"
#include "engine/FourLanes.h"

#include <array>
#include <cstddef>

/**
    Up to four biquad sections in the lanes of FourLanes, stepped together: each lane does its
    section's transposed direct form II step exactly as Biquad does. Loaded from sections and
    stored back into them, so the sections stay the one place their state is kept.
*/
struct BiquadLanes
{
    FourLanes c0, c1, c2, c3, c4, s1, s2;

    /** The sections' coefficients and states, lane i from section i; lanes past count are idle. */
    static BiquadLanes from (const Biquad* sections, std::size_t count) noexcept
    {
        std::array<std::array<float, 4>, 7> lanes {};

        for (std::size_t i = 0; i < count && i < 4; ++i)
        {
            const auto& c = sections[i].coefficients;

            for (std::size_t k = 0; k < 5; ++k)
                lanes[k][i] = c[k];

            lanes[5][i] = sections[i].state1;
            lanes[6][i] = sections[i].state2;
        }

        auto load = [] (const std::array<float, 4>& l)
        { return FourLanes::of (l[0], l[1], l[2], l[3]); };

        return { load (lanes[0]), load (lanes[1]), load (lanes[2]), load (lanes[3]),
                 load (lanes[4]), load (lanes[5]), load (lanes[6]) };
    }

    /** One section's coefficients in every lane; the states stay. Lanes without a section then
        run a copy of it on their silent input, which keeps them silent. */
    void setCoefficientsOfEveryLane (const Biquad::Coefficients& c) noexcept
    {
        c0 = FourLanes::broadcast (c[0]);
        c1 = FourLanes::broadcast (c[1]);
        c2 = FourLanes::broadcast (c[2]);
        c3 = FourLanes::broadcast (c[3]);
        c4 = FourLanes::broadcast (c[4]);
    }

    /** The lanes' states back into their sections. */
    void storeInto (Biquad* sections, std::size_t count) const noexcept
    {
        const auto first = s1.toArray(), second = s2.toArray();

        for (std::size_t i = 0; i < count && i < 4; ++i)
        {
            sections[i].state1 = first[i];
            sections[i].state2 = second[i];
        }
    }

    FourLanes step (FourLanes x) noexcept
    {
        const auto y = c0 * x + s1;
        s1 = c1 * x - c3 * y + s2;
        s2 = c2 * x - c4 * y;
        return y;
    }

    /** step() in the lanes of active only; the other lanes keep their states. */
    FourLanes stepLanes (FourLanes x, FourLanes active) noexcept
    {
        const auto y = c0 * x + s1;
        s1 = FourLanes::select (active, c1 * x - c3 * y + s2, s1);
        s2 = FourLanes::select (active, c2 * x - c4 * y, s2);
        return y;
    }
};
