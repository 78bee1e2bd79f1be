#pragma once

#include <array>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VEXATONE_FOUR_LANES_SSE 1
#endif

/**
    Four floats worked on at once. Every lane does the IEEE single-precision arithmetic that
    scalar code does, operation for operation, so a filter run in lanes gives the same samples
    as the filter run alone. On x86-64 it is one SSE2 register (part of the baseline, so the
    same build runs on any host); elsewhere it is plain floats.
*/
struct FourLanes
{
#if VEXATONE_FOUR_LANES_SSE
    __m128 v;

    static FourLanes of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static FourLanes zero() noexcept { return { _mm_setzero_ps() }; }
    static FourLanes broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    /** All bits set in each lane where the flag is true: the mask select() takes. */
    static FourLanes mask (bool a, bool b, bool c, bool d) noexcept
    {
        return { _mm_castsi128_ps (_mm_setr_epi32 (-(int) a, -(int) b, -(int) c, -(int) d)) };
    }

    friend FourLanes operator+ (FourLanes a, FourLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FourLanes operator- (FourLanes a, FourLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FourLanes operator* (FourLanes a, FourLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    /** Lane by lane, the mask's lanes of a and the other lanes of b. */
    static FourLanes select (FourLanes mask, FourLanes a, FourLanes b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    /** Each lane takes the value of the lane below it, and lane 0 takes x. */
    FourLanes shiftedUpWith (float x) const noexcept
    {
        const auto shifted = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4));
        return { _mm_move_ss (shifted, _mm_set_ss (x)) };
    }

    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    float lane3() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))); }

    std::array<float, 4> toArray() const noexcept
    {
        std::array<float, 4> lanes;
        _mm_storeu_ps (lanes.data(), v);
        return lanes;
    }
#else
    std::array<float, 4> v;

    static FourLanes of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static FourLanes zero() noexcept { return { {} }; }
    static FourLanes broadcast (float x) noexcept { return { { x, x, x, x } }; }

    static FourLanes mask (bool a, bool b, bool c, bool d) noexcept
    {
        return { { a ? 1.0f : 0.0f, b ? 1.0f : 0.0f, c ? 1.0f : 0.0f, d ? 1.0f : 0.0f } };
    }

    template <typename Op>
    static FourLanes map (FourLanes a, FourLanes b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    friend FourLanes operator+ (FourLanes a, FourLanes b) noexcept
    {
        return map (a, b, [] (float x, float y)
                    { return x + y; });
    }
    friend FourLanes operator- (FourLanes a, FourLanes b) noexcept
    {
        return map (a, b, [] (float x, float y)
                    { return x - y; });
    }
    friend FourLanes operator* (FourLanes a, FourLanes b) noexcept
    {
        return map (a, b, [] (float x, float y)
                    { return x * y; });
    }

    static FourLanes select (FourLanes mask, FourLanes a, FourLanes b) noexcept
    {
        return { { mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1],
                   mask.v[2] != 0.0f ? a.v[2] : b.v[2], mask.v[3] != 0.0f ? a.v[3] : b.v[3] } };
    }

    FourLanes shiftedUpWith (float x) const noexcept { return { { x, v[0], v[1], v[2] } }; }

    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    float lane3() const noexcept { return v[3]; }

    std::array<float, 4> toArray() const noexcept { return v; }
#endif
};
