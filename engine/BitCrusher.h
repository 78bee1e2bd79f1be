#pragma once

#include <cmath>
#include <initializer_list>

/** Quantises the amplitude to a step set by the crush amount; stateless. */
class BitCrusher
{
public:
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

    /** A run of stereo samples in place. */
    void process (float* left, float* right, int numSamples) const noexcept
    {
        if (! active)
            return;

        const auto s = steps;

        for (auto* data : { left, right })
            for (int i = 0; i < numSamples; ++i)
                data[i] = roundHalfAwayFromZero (data[i] * s) / s;
    }

private:
    /** std::round, without the library call it costs on baseline x86-64, and without branches,
        so a run of samples vectorises: truncate through an int (exact below 2^23, above which
        every float is whole already), step away from zero when the fraction is a half or more,
        and put the sign back on, so -0.3 still rounds to -0 as std::round has it. */
    static float roundHalfAwayFromZero (float y) noexcept
    {
        const auto hasFraction = std::abs (y) < 8388608.0f;
        const auto whole = std::copysign ((float) (int) (hasFraction ? y : 0.0f), y);
        const auto fraction = y - whole;
        const auto rounded = std::copysign (whole + (fraction >= 0.5f ? 1.0f : 0.0f) - (fraction <= -0.5f ? 1.0f : 0.0f), y);
        return hasFraction ? rounded : y;
    }

    bool active = false;
    float steps = 65536.0f;
};
