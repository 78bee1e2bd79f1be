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

namespace cpuBuilds
{
#if VEXATONE_WIDER_BUILDS
template <auto run, typename Stage>
[[gnu::target ("avx")]] void avx (Stage& stage, float* left, float* right, int numSamples) noexcept
{
    (stage.*run) (left, right, numSamples);
}

template <auto run, typename Stage>
[[gnu::target ("avx512f,avx512vl")]] void avx512 (Stage& stage, float* left, float* right, int numSamples) noexcept
{
    (stage.*run) (left, right, numSamples);
}
#endif

/** Calls a stage's run over stereo samples in the build for level, which must run here. run is
    a member function of the stage that is always inlined, so it is compiled again into a
    function for each instruction set, its loops at that width. Only the encodings differ, never
    the arithmetic (no fused multiply-adds), so every build gives the same samples. */
template <auto run, typename Stage>
void runStereo (CpuFeatures::Level level, Stage& stage, float* left, float* right, int numSamples) noexcept
{
#if VEXATONE_WIDER_BUILDS
    if (level == CpuFeatures::Level::avx512)
        return avx512<run> (stage, left, right, numSamples);

    if (level == CpuFeatures::Level::avx)
        return avx<run> (stage, left, right, numSamples);
#endif

    (stage.*run) (left, right, numSamples);
}
} // namespace cpuBuilds
