/*
 * Picks the build level at run time, falling back to anyX64 where wider builds are not compiled
 * in.
 */
#include "engine/CpuFeatures.h"

CpuFeatures::Level CpuFeatures::best() noexcept
{
#if VEXATONE_WIDER_BUILDS
    __builtin_cpu_init();

    if (! __builtin_cpu_supports ("avx2"))
        return Level::anyX64;

    // Both are required because the avx512 builds target both.
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
        return Level::avx512;

    return Level::avx;
#endif

    return Level::anyX64;
}
