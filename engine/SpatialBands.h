#pragma once

#include "engine/Biquad.h"

#include <array>

/**
    Stereo width in four regions: the side signal passes four peak filters whose gains follow the
    band widths, and the overall side level follows the average width. Width 0.5 everywhere is
    transparent. Coefficients are plain values: changing them never allocates.
*/
class SpatialBands
{
public:
    static constexpr int numBands = 4;

    /** Takes the rate the designs work at, then reset. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter states. */
    void reset() noexcept;

    /** Band centre frequencies in Hz (clamped to 20 Hz..MetaFilter::highestFrequency) and widths
        0..1 (0.5 = flat). */
    void setCoefficients (const std::array<float, numBands>& frequenciesHz, const std::array<float, numBands>& widths) noexcept;

    /** Per block: the side gain from the average width. */
    void setWidthFactor (const std::array<float, numBands>& widths) noexcept;

    /** Gain of a band in dB for a width: (width - 0.5) * 24, clamped to +-12. */
    static float bandGainDb (float width) noexcept;

    /** A run of stereo samples, in place; the filters work on a local copy meanwhile, so their
        states stay in registers. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        auto filters = sideBandFilters;
        const auto factor = widthFactor;

        for (int i = 0; i < numSamples; ++i)
            processFrame (filters, factor, left[i], right[i]);

        sideBandFilters = filters;
    }

private:
    static void processFrame (std::array<Biquad, numBands>& filters, float factor, float& left, float& right) noexcept
    {
        const auto mid = 0.5f * (left + right);
        auto side = 0.5f * (left - right);

        for (auto& f : filters)
            side = f.processSample (side);

        left = mid + factor * side;
        right = mid - factor * side;
    }

    std::array<Biquad, numBands> sideBandFilters;
    double sampleRate = 44100.0;

    // The inputs of the current designs (none yet: a rate of 0 never matches).
    double designedRate = 0.0;
    std::array<float, numBands> designedFrequencies {}, designedWidths {};
    float widthFactor = 1.0f;
};
