#pragma once

#include <array>

/**
    One second-order IIR section in transposed direct form II: the arithmetic of
    juce::dsp::IIR::Filter for a biquad, step for step, but with the coefficients held by value
    and the sample step inline, so a chain of sections costs a few multiplies per sample and
    never a call or a shared coefficient object.
*/
class Biquad
{
public:
    /** b0, b1, b2, a1, a2, normalised by a0. */
    using Coefficients = std::array<float, 5>;

    /** Takes { b0, b1, b2, a0, a1, a2 } as JUCE's ArrayCoefficients designs return them and
        normalises them as JUCE does (by the reciprocal of a0; all zero if a0 is zero). */
    void setCoefficients (const std::array<float, 6>& raw) noexcept
    {
        const auto a0 = raw[3];
        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        coefficients = { raw[0] * a0Inv, raw[1] * a0Inv, raw[2] * a0Inv, raw[4] * a0Inv, raw[5] * a0Inv };
    }

    /** Takes { b0, b1, b2, a1, a2 } already normalised by a0. */
    void setNormalisedCoefficients (const Coefficients& normalised) noexcept { coefficients = normalised; }

    /** Passes the signal through untouched: y = x. */
    void setIdentity() noexcept { coefficients = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; }

    /** An identity whose states are clear gives back every sample as it is, so it can be skipped. */
    bool isIdle() const noexcept
    {
        return coefficients == Coefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f } && state1 == 0.0f && state2 == 0.0f;
    }

    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept { state1 = state2 = 0.0f; }

    float processSample (float x) noexcept
    {
        return step (coefficients, state1, state2, x);
    }

private:
    friend struct BiquadLanes;

    static float step (const Coefficients& c, float& s1, float& s2, float x) noexcept
    {
        const auto y = c[0] * x + s1;
        s1 = c[1] * x - c[3] * y + s2;
        s2 = c[2] * x - c[4] * y;
        return y;
    }

    Coefficients coefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state1 = 0.0f, state2 = 0.0f;
};
