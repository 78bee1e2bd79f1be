#pragma once

#include <utility>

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
    /** The instruction sets a loop may be built for, each including the ones before it. avx is
        AVX2: three-operand encodings, which spare register copies, eight-wide integer work and
        permutes across the whole register; AVX-512 (with its 128- and 256-bit forms) doubles
        the vector registers, which spares spills, and permutes from two registers at once. */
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
/** A kernel, a function or a member function that is always inlined, compiled again into a
    function for each level: its loops at that width, in those encodings. Only the encodings
    differ, never the arithmetic (no fused multiply-adds), so every build gives the same bits. */
template <auto kernel, typename Signature = decltype (kernel)>
struct Builds;

template <auto kernel, typename Result, typename... Args>
struct Builds<kernel, Result (*) (Args...) noexcept>
{
    static Result anyX64 (Args... args) noexcept { return kernel (args...); }
#if VEXATONE_WIDER_BUILDS
    [[gnu::target ("avx2")]] static Result avx (Args... args) noexcept
    {
        return kernel (args...);
    }
    [[gnu::target ("avx2,avx512f,avx512vl")]] static Result avx512 (Args... args) noexcept { return kernel (args...); }
#endif
};

/** A member function's builds take the object (const for a const member) first. */
template <auto kernel, typename Self, typename Result, typename... Args>
struct MemberBuilds
{
    static Result anyX64 (Self& object, Args... args) noexcept { return (object.*kernel) (args...); }
#if VEXATONE_WIDER_BUILDS
    [[gnu::target ("avx2")]] static Result avx (Self& object, Args... args) noexcept
    {
        return (object.*kernel) (args...);
    }
    [[gnu::target ("avx2,avx512f,avx512vl")]] static Result avx512 (Self& object, Args... args) noexcept
    {
        return (object.*kernel) (args...);
    }
#endif
};

template <auto kernel, typename Result, typename Object, typename... Args>
struct Builds<kernel, Result (Object::*) (Args...) noexcept> : MemberBuilds<kernel, Object, Result, Args...>
{
};

template <auto kernel, typename Result, typename Object, typename... Args>
struct Builds<kernel, Result (Object::*) (Args...) const noexcept> : MemberBuilds<kernel, const Object, Result, Args...>
{
};

/** The kernel's build for level, which must run here, as a plain function pointer (an
    object's member takes the object first). */
template <auto kernel>
constexpr auto builtFor (CpuFeatures::Level level) noexcept
{
#if VEXATONE_WIDER_BUILDS
    if (level == CpuFeatures::Level::avx512)
        return &Builds<kernel>::avx512;

    if (level == CpuFeatures::Level::avx)
        return &Builds<kernel>::avx;
#endif

    return (void) level, &Builds<kernel>::anyX64;
}

/** Calls the kernel with args in the build for level, which must run here; a member function
    takes the object first. Stages take the level when they are made and keep it. */
template <auto kernel, typename... Args>
[[gnu::always_inline]] inline decltype (auto) run (CpuFeatures::Level level, Args&&... args) noexcept
{
#if VEXATONE_WIDER_BUILDS
    if (level == CpuFeatures::Level::avx512)
        return Builds<kernel>::avx512 (std::forward<Args> (args)...);

    if (level == CpuFeatures::Level::avx)
        return Builds<kernel>::avx (std::forward<Args> (args)...);
#endif

    return (void) level, Builds<kernel>::anyX64 (std::forward<Args> (args)...);
}
} // namespace cpuBuilds
