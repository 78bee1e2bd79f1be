#include "engine/SpatialBands.h"

#include "engine/MetaFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

void SpatialBands::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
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

void SpatialBands::setCoefficients (const std::array<float, numBands>& frequenciesHz, const std::array<float, numBands>& widths) noexcept
{
    // Rebuilt every block from the slots: the designs are only worked out again when an input
    // changed, which gives the same coefficients for a fraction of the cost.
    if (sampleRate == designedRate && frequenciesHz == designedFrequencies && widths == designedWidths)
        return;

    designedRate = sampleRate;
    designedFrequencies = frequenciesHz;
    designedWidths = widths;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto gainDb = bandGainDb (widths[b]);

        // At 0 dB the peak design's numerator equals its denominator, but normalising it can
        // leave b0 a rounding step off 1; the exact identity is what the width means.
        if (gainDb == 0.0f)
        {
            sideBandFilters[b].setIdentity();
            continue;
        }

        const auto frequency = std::min (std::max (frequenciesHz[b], 20.0f), MetaFilter::highestFrequency (sampleRate));
        const auto gain = juce::Decibels::decibelsToGain (gainDb);
        sideBandFilters[b].setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, frequency, 1.0f, gain));
    }
}

void SpatialBands::setWidthFactor (const std::array<float, numBands>& widths) noexcept
{
    widthFactor = 2.0f * (widths[0] + widths[1] + widths[2] + widths[3]) / 4.0f;
}
