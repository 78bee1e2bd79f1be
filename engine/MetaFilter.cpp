#include "engine/MetaFilter.h"

#include "engine/FastMath.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// The host parameter's 0.01 grid stores 0.33 and 0.66 a hair below those float literals
// (0.01f * 33 < 0.33f); without this margin the knob at 0.33 would still select low-pass.
constexpr float gridMargin = 1.0e-5f;
} // namespace

MetaFilter::Type MetaFilter::typeFromSlot (float value) noexcept
{
    if (value < 0.33f - gridMargin)
        return Type::lowPass;

    return value < 0.66f - gridMargin ? Type::highPass : Type::bandPass;
}

const char* MetaFilter::typeName (Type type) noexcept
{
    return vexatone::filterTypeNames[(int) type];
}

float MetaFilter::highestFrequency (double sampleRate) noexcept
{
    // Above Nyquist the bilinear designs put their poles outside the unit circle and the filter
    // blows up; 0.49 of the rate only binds below 40.8 kHz, where 20 kHz is out of reach.
    return std::min (20000.0f, (float) (sampleRate * 0.49));
}

float MetaFilter::modulatedCutoff (float cutoffHz, float lfo, float depth, float envelopeLevel, float envelopeAmount) noexcept
{
    // Four octaves up for a full-scale envelope at amount 1.
    const auto envelopeFactor = vexatone::fastMath::exp2Clamped (envelopeLevel * envelopeAmount * 4.0f);
    return envelopeFactor * (lfo * depth + 1.0f) * cutoffHz;
}

Biquad::Coefficients MetaFilter::design (Type type, double rate, float frequency, float q) noexcept
{
    // The bilinear designs with the prewarped cutoff. With n the cotangent of the half angle
    // (the tangent for the high-pass), 1 / (1 + n / Q + n^2) times the square of its sine (its
    // cosine) is one over D below: every coefficient is a product over the one D, so each tick
    // of the control grid waits for one division instead of three. Within float rounding of the
    // library's makers, which divide by the tangent and then by its polynomial.
    float sine, cosine;
    vexatone::fastMath::sinCosInQuarterTurn (3.14159265358979323846f * frequency / (float) rate, sine, cosine);

    const auto sineSquared = sine * sine;
    const auto cosineSquared = cosine * cosine;
    const auto bandwidthTerm = sine * cosine * (1.0f / q);
    const auto reciprocal = 1.0f / (sineSquared + cosineSquared + bandwidthTerm);
    const auto a1 = 2.0f * (sineSquared - cosineSquared) * reciprocal;
    const auto a2 = (sineSquared + cosineSquared - bandwidthTerm) * reciprocal;

    switch (type)
    {
        case Type::highPass:
        {
            const auto b0 = cosineSquared * reciprocal;
            return { b0, -2.0f * b0, b0, a1, a2 };
        }
        case Type::bandPass:
        {
            const auto b0 = bandwidthTerm * reciprocal;
            return { b0, 0.0f, -b0, a1, a2 };
        }
        case Type::lowPass:
        default:
        {
            const auto b0 = sineSquared * reciprocal;
            return { b0, 2.0f * b0, b0, a1, a2 };
        }
    }
}

void MetaFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void MetaFilter::reset() noexcept
{
    resetStates();
    filterLfoPhase = 0.0f;
}

void MetaFilter::resetStates() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void MetaFilter::setCoefficients (Type type, float cutoffHz, float q) noexcept
{
    const auto frequency = std::min (std::max (cutoffHz, 20.0f), highestFrequency (sampleRate));
    const auto clampedQ = std::clamp (q, 0.1f, 20.0f);

    // Rebuilt every block; an unmodulated cutoff gives the same design again, so skip its work.
    if (type == designedType && sampleRate == designedRate && frequency == designedFrequency && clampedQ == designedQ)
        return;

    designedType = type;
    designedRate = sampleRate;
    designedFrequency = frequency;
    designedQ = clampedQ;

    const auto coefficients = design (type, sampleRate, frequency, clampedQ);

    for (auto& f : filters)
        f.setNormalisedCoefficients (coefficients);
}

void MetaFilter::advanceLfo (float lfoRateHz, int numSamples) noexcept
{
    filterLfoPhase += (float) (lfoRateHz * (float) numSamples / sampleRate);

    // One subtraction of the whole part does what repeated subtraction of 1 would, in bounded time.
    if (filterLfoPhase > 1.0f)
        filterLfoPhase -= std::floor (filterLfoPhase);

    if (! std::isfinite (filterLfoPhase))
        filterLfoPhase = 0.0f;
}

float MetaFilter::lfoValue() const noexcept
{
    return vexatone::fastMath::sinOfTurnsInRange (vexatone::fastMath::wrapTurns (filterLfoPhase));
}
