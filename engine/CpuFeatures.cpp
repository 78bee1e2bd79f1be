#include "engine/CpuFeatures.h"

bool CpuFeatures::hasAvx() noexcept
{
#if VEXATONE_AVX_BUILDS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}
