#pragma once

// Hot loops are built a second time for AVX where the compiler can target it, and the AVX build
// is chosen at run time where hasAvx() says it runs: one binary for any x86-64.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define VEXATONE_AVX_BUILDS 1
#else
#define VEXATONE_AVX_BUILDS 0
#endif

/** What the processor the code runs on offers beyond baseline x86-64. */
struct CpuFeatures
{
    /** Whether AVX code runs here: the processor has it and the system saves its registers. Ask
        off the audio thread and keep the answer. */
    static bool hasAvx() noexcept;
};
