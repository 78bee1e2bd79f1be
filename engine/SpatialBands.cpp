#include "engine/SpatialBands.h"

#include "engine/MetaFilter.h"

#include <algorithm>

SpatialBands::SpatialBands()
{
    for (auto& f : sideBandFilters)
    {
        // Biquad pass-through, so later coefficient changes never make the filter reallocate.
        *f.coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        f.reset();
    }
}

void SpatialBands::reset() noexcept
{
    for (auto& f : sideBandFilters)
        f.reset();
}

float SpatialBands::bandGainDb (float width) noexcept
{
    return std::clamp ((width - 0.5f) * 24.0f, -12.0f, 12.0f);
}

void SpatialBands::setCoefficients (double sampleRate, const std::array<float, numBands>& frequenciesHz,
                                    const std::array<float, numBands>& widths) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto frequency = std::min (std::max (frequenciesHz[b], 20.0f), MetaFilter::highestFrequency (sampleRate));
        const auto gain = juce::Decibels::decibelsToGain (bandGainDb (widths[b]));
        *sideBandFilters[b].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, frequency, 1.0f, gain);
    }
}

void SpatialBands::setWidthFactor (const std::array<float, numBands>& widths) noexcept
{
    widthFactor = 2.0f * (widths[0] + widths[1] + widths[2] + widths[3]) / 4.0f;
}
