#pragma once

#include "engine/Biquad.h"
#include "engine/BiquadLanes.h"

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

    /** The bands' sections in lanes and the side gain, as values a caller's loop works with
        (see process); store() takes the states back. */
    struct Kernel
    {
        BiquadLanes bands;
        float factor;

        /** A run of stereo frames in place. beforeFrame (i) runs first at each frame i and may
            work on left[i] and right[i]: the stages before this one can share its loop.

            The four bands form a pipeline, band k working on frame t - k at step t, so their
            sections step together in one register; a frame's side leaves the last band three
            steps after it entered the first. Over the first and the last three steps of a run
            the lanes without a frame keep their states. */
        template <typename BeforeFrame>
        void process (float* left, float* right, int numSamples, BeforeFrame&& beforeFrame) noexcept
        {
            constexpr int lag = numBands - 1;
            auto y = FourLanes::zero();

            for (int t = 0; t < numSamples + lag; ++t)
            {
                auto side = 0.0f;

                if (t < numSamples)
                {
                    beforeFrame (t);
                    side = 0.5f * (left[t] - right[t]);
                }

                const auto x = y.shiftedUpWith (side);

                if (t >= lag && t < numSamples)
                    y = bands.step (x);
                else
                    y = bands.stepLanes (x, FourLanes::mask (t < numSamples, t >= 1 && t - 1 < numSamples,
                                                             t >= 2 && t - 2 < numSamples, t >= 3 && t - 3 < numSamples));

                if (t >= lag)
                {
                    const auto j = t - lag;
                    const auto mid = 0.5f * (left[j] + right[j]);
                    const auto filteredSide = y.lane3();
                    left[j] = mid + factor * filteredSide;
                    right[j] = mid - factor * filteredSide;
                }
            }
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

    Kernel kernel() const noexcept { return { BiquadLanes::from (sideBandFilters.data(), numBands), widthFactor }; }
    void store (const Kernel& k) noexcept { k.bands.storeInto (sideBandFilters.data(), numBands); }

    /** A band's section, as it stands. */
    const Biquad& getBand (int band) const noexcept { return sideBandFilters[(size_t) band]; }

    /** Every band an identity with clear states: only the side gain acts (see Kernel::scaleSide). */
    bool bandsAreFlat() const noexcept
    {
        return std::all_of (sideBandFilters.begin(), sideBandFilters.end(), [] (const Biquad& f)
                            { return f.isIdle(); });
    }

    /** A run of stereo samples, in place. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        auto k = kernel();
        k.process (left, right, numSamples, [] (int) {});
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
