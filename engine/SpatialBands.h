#pragma once

#include "engine/Biquad.h"

#include <algorithm>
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

    /** The filters and the side gain as values, stepped a frame at a time inside a caller's loop
        that runs other stages beside it, so their recursions overlap; store() takes the states
        back. */
    struct Kernel
    {
        std::array<Biquad, numBands> filters;
        float factor;

        void process (float& left, float& right) noexcept
        {
            const auto mid = 0.5f * (left + right);
            auto side = 0.5f * (left - right);

            for (auto& f : filters)
                side = f.processSample (side);

            left = mid + factor * side;
            right = mid - factor * side;
        }

        /** process() with flat bands: the same arithmetic, without the filters' work. */
        void scaleSide (float& left, float& right) const noexcept
        {
            const auto mid = 0.5f * (left + right);
            const auto side = 0.5f * (left - right);
            left = mid + factor * side;
            right = mid - factor * side;
        }
    };

    Kernel kernel() const noexcept { return { sideBandFilters, widthFactor }; }

    /** Every band an identity with clear states: only the side gain acts (see Kernel::scaleSide). */
    bool bandsAreFlat() const noexcept
    {
        return std::all_of (sideBandFilters.begin(), sideBandFilters.end(), [] (const Biquad& f)
                            { return f.isIdle(); });
    }
    void store (const Kernel& k) noexcept { sideBandFilters = k.filters; }

    /** A run of stereo samples, in place. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        auto k = kernel();

        for (int i = 0; i < numSamples; ++i)
            k.process (left[i], right[i]);

        store (k);
    }

private:
    std::array<Biquad, numBands> sideBandFilters;
    double sampleRate = 44100.0;

    // The inputs of the current designs (none yet: a rate of 0 never matches).
    double designedRate = 0.0;
    std::array<float, numBands> designedFrequencies {}, designedWidths {};
    float widthFactor = 1.0f;
};
