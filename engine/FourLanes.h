#pragma once

#include <array>
#include <cstring>

/**
    Four floats worked on at once, in a vector of the compiler's own: one SSE register on x86-64
    (part of the baseline, so the same build runs on any host), encoded for the wider sets in
    their builds, as eightReads' eight lanes are. Every lane does the IEEE single-precision
    arithmetic that scalar code does, operation for operation, so a filter run in lanes gives
    the same samples as the filter run alone.
*/
struct FourLanes
{
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int __attribute__ ((vector_size (16)));

    Floats v;

    static FourLanes of (float a, float b, float c, float d) noexcept { return { Floats { a, b, c, d } }; }
    static FourLanes zero() noexcept { return { Floats {} }; }
    static FourLanes broadcast (float x) noexcept { return { Floats { x, x, x, x } }; }

    /** All bits set in each lane where the flag is true: the mask select() takes. */
    static FourLanes mask (bool a, bool b, bool c, bool d) noexcept
    {
        return { (Floats) Ints { -(int) a, -(int) b, -(int) c, -(int) d } };
    }

    friend FourLanes operator+ (FourLanes a, FourLanes b) noexcept { return { a.v + b.v }; }
    friend FourLanes operator- (FourLanes a, FourLanes b) noexcept { return { a.v - b.v }; }
    friend FourLanes operator* (FourLanes a, FourLanes b) noexcept { return { a.v * b.v }; }

    /** Lane by lane, the mask's lanes of a and the other lanes of b. */
    static FourLanes select (FourLanes mask, FourLanes a, FourLanes b) noexcept
    {
        const auto m = (Ints) mask.v;
        return { (Floats) ((m & (Ints) a.v) | (~m & (Ints) b.v)) };
    }

    /** Each lane takes the value of the lane below it, and lane 0 takes x. */
    FourLanes shiftedUpWith (float x) const noexcept { return { __builtin_shufflevector (v, broadcast (x).v, 4, 0, 1, 2) }; }

    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    float lane3() const noexcept { return v[3]; }

    std::array<float, 4> toArray() const noexcept
    {
        std::array<float, 4> lanes;
        std::memcpy (lanes.data(), &v, sizeof (v));
        return lanes;
    }
};
