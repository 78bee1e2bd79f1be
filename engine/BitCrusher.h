#pragma once

#include "engine/CpuFeatures.h"

#include <cmath>

/** Quantises the amplitude to a step set by the crush amount; stateless. */
class BitCrusher
{
public:
    /** The quantising loop runs in the build for level, which must run here; each build gives
        the same samples. */
    explicit BitCrusher (CpuFeatures::Level level = CpuFeatures::best()) noexcept : loopLevel (level) {}

    /** Stateless, and the same at every rate: there is nothing to prepare or clear. */
    void prepare (double) noexcept {}
    void reset() noexcept {}

    /** Per block: crush 0..1; at or below 0.001 the stage is bypassed bit-exactly. */
    void setCrush (float crush) noexcept;

    bool isActive() const noexcept { return active; }

    float processSample (float x) const noexcept
    {
        return active ? roundHalfAwayFromZero (x * steps) / steps : x;
    }

    /** A run of stereo samples in place, in the build for the level the crusher was made with. */
    void process (float* left, float* right, int numSamples) const noexcept;

private:
    /** process() itself, inlined into each build of it (see cpuBuilds::run). */
    [[gnu::always_inline]] inline void processRun (float* left, float* right, int numSamples) const noexcept;

    /** std::round to the bit, without the library call it costs on baseline x86-64 and without
        branches, so a run of samples vectorises in every build. Adding and taking away 2^23
        rounds a magnitude below 2^23 to the nearest whole number (above it every float is whole
        already); a half that went down to an even number goes up, and the sign is put back on,
        so -0.3 still rounds to -0. */
    static float roundHalfAwayFromZero (float y) noexcept
    {
        const auto magnitude = std::abs (y);
        const auto hasFraction = magnitude < 8388608.0f;
        const auto nearest = (magnitude + 8388608.0f) - 8388608.0f;
        const auto rounded = nearest + (magnitude - nearest >= 0.5f ? 1.0f : 0.0f);
        return std::copysign (hasFraction ? rounded : magnitude, y);
    }

    const CpuFeatures::Level loopLevel;
    bool active = false;
    float steps = 65536.0f;
};
