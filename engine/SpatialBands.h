#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    Stereo width in four regions: the side signal passes four peak filters whose gains follow the
    band widths, and the overall side level follows the average width. Width 0.5 everywhere is
    transparent. Coefficients are overwritten in place, never reallocated.
*/
class SpatialBands
{
public:
    static constexpr int numBands = 4;

    SpatialBands();

    void reset() noexcept;

    /** Band centre frequencies in Hz (clamped to 20 Hz..MetaFilter::highestFrequency) and widths
        0..1 (0.5 = flat). */
    void setCoefficients (double sampleRate, const std::array<float, numBands>& frequenciesHz,
                          const std::array<float, numBands>& widths) noexcept;

    /** Per block: the side gain from the average width. */
    void setWidthFactor (const std::array<float, numBands>& widths) noexcept;

    /** Gain of a band in dB for a width: (width - 0.5) * 24, clamped to +-12. */
    static float bandGainDb (float width) noexcept;

    void process (float& left, float& right) noexcept
    {
        const auto mid = 0.5f * (left + right);
        auto side = 0.5f * (left - right);

        for (auto& f : sideBandFilters)
            side = f.processSample (side);

        left = mid + widthFactor * side;
        right = mid - widthFactor * side;
    }

private:
    std::array<juce::dsp::IIR::Filter<float>, numBands> sideBandFilters;
    float widthFactor = 1.0f;
};
