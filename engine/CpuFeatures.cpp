#include "engine/CpuFeatures.h"

CpuFeatures::Level CpuFeatures::best() noexcept
{
#if VEXATONE_WIDER_BUILDS
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
        return Level::avx512;

    if (__builtin_cpu_supports ("avx"))
        return Level::avx;
#endif

    return Level::anyX64;
}
