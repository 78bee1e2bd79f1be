#pragma once

// Hot loops are built again for wider instruction sets where the compiler can target them, and
// the build to run is chosen at run time from what the processor offers: one binary for any
// x86-64.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define VEXATONE_WIDER_BUILDS 1
#else
#define VEXATONE_WIDER_BUILDS 0
#endif

/** What the processor the code runs on offers beyond baseline x86-64. */
struct CpuFeatures
{
    /** The instruction sets a loop may be built for, each including the ones before it. AVX
        encodes the same instructions with three operands, which spares register copies;
        AVX-512 (with its 128-bit forms) doubles the vector registers, which spares spills. */
    enum class Level
    {
        anyX64,
        avx,
        avx512
    };

    /** The widest level that runs here: the processor has it and the system saves its
        registers. Ask off the audio thread and keep the answer. */
    static Level best() noexcept;
};
