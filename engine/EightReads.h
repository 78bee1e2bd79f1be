#pragma once

#include <cstring>

/**
    Eight reads of a delay line at a time, for the grain and pitch heads: eight floats in a
    vector of the compiler's own (in the AVX builds, one register), and the eight samples at
    whole positions and their right neighbours gathered from 16 samples in a row by two loads
    and two permutes. Each lane does the IEEE arithmetic the scalar code does, so the reads
    give the same bits in every build.
*/
// Every function here is inlined, so no vector crosses a call and the ABI of one does not matter.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace eightReads
{
using Floats = float __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (32)));

/** The lanes' numbers, 0 to 7. */
inline constexpr Ints lanes { 0, 1, 2, 3, 4, 5, 6, 7 };

[[gnu::always_inline]] inline Floats load (const float* from) noexcept
{
    Floats v;
    std::memcpy (&v, from, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void store (float* to, const Floats& v) noexcept
{
    std::memcpy (to, &v, sizeof (v));
}

/** Whether eight positions from first, the last spread past the first, and their right
    neighbours lie in the 16 samples from first of a line of lineSize samples and the guard.
    Unsigned: a spread that wraps round the line's end is too wide. */
[[gnu::always_inline]] inline bool fit (int first, int spread, int lineSize) noexcept
{
    return (unsigned) spread <= 14u && first + 16 <= lineSize + 1;
}

/** The samples at line + steps (each 0 to 14, see fit) and their right neighbours. */
[[gnu::always_inline]] inline void gather (const float* line, const Ints& steps, Floats& at, Floats& after) noexcept
{
#if defined(__clang__)
    // Clang has no two-register permute with a mask known only as it runs: lane by lane.
    for (int k = 0; k < 8; ++k)
    {
        at[k] = line[steps[k]];
        after[k] = line[steps[k] + 1];
    }
#else
    const auto low = load (line);
    const auto high = load (line + 8);
    at = __builtin_shuffle (low, high, steps);
    after = __builtin_shuffle (low, high, steps + 1);
#endif
}
} // namespace eightReads

#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
