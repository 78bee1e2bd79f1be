#include "engine/MetaFilter.h"

#include <juce_dsp/juce_dsp.h>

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

float MetaFilter::highestFrequency (double sampleRate) noexcept
{
    // Above Nyquist the bilinear designs put their poles outside the unit circle and the filter
    // blows up; 0.49 of the rate only binds below 40.8 kHz, where 20 kHz is out of reach.
    return std::min (20000.0f, (float) (sampleRate * 0.49));
}

float MetaFilter::modulatedCutoff (float cutoffHz, float lfo, float depth, float envelopeLevel, float envelopeAmount) noexcept
{
    // Four octaves up for a full-scale envelope at amount 1.
    const auto envelopeFactor = std::pow (2.0f, envelopeLevel * envelopeAmount * 4.0f);
    return envelopeFactor * (lfo * depth + 1.0f) * cutoffHz;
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
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto frequency = std::min (std::max (cutoffHz, 20.0f), highestFrequency (sampleRate));
    const auto clampedQ = std::clamp (q, 0.1f, 20.0f);

    // Rebuilt every block; an unmodulated cutoff gives the same design again, so skip its work.
    if (type == designedType && sampleRate == designedRate && frequency == designedFrequency && clampedQ == designedQ)
        return;

    designedType = type;
    designedRate = sampleRate;
    designedFrequency = frequency;
    designedQ = clampedQ;

    const auto values = type == Type::lowPass    ? Maker::makeLowPass (sampleRate, frequency, clampedQ)
                        : type == Type::highPass ? Maker::makeHighPass (sampleRate, frequency, clampedQ)
                                                 : Maker::makeBandPass (sampleRate, frequency, clampedQ);

    for (auto& f : filters)
        f.setCoefficients (values);
}

float MetaFilter::advanceLfo (float lfoRateHz, int numSamples) noexcept
{
    filterLfoPhase += (float) (lfoRateHz * (float) numSamples / sampleRate);

    // One subtraction of the whole part does what repeated subtraction of 1 would, in bounded time.
    if (filterLfoPhase > 1.0f)
        filterLfoPhase -= std::floor (filterLfoPhase);

    if (! std::isfinite (filterLfoPhase))
        filterLfoPhase = 0.0f;

    return std::sin (juce::MathConstants<float>::twoPi * filterLfoPhase);
}
