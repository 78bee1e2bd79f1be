/*
 * Runs the envelope follower, the filter and the stereo width over a block in a single pass, with
 * the stages that are off compiled out. The choice is made ahead of the loop: two flags and the
 * width work select one of twelve instantiations, and the CPU level selects its build. The loop
 * carries each stage's state from one block to the next through the references it is given.
 */
#include "engine/FrameShaper.h"

namespace
{
using WidthWork = FrameShaper::WidthWork;

template <bool envelopeOn, bool filterOn, WidthWork widthWork>
[[gnu::always_inline]] inline void shapeFrames (EnvelopeFollower::Kernel& envelopeState, MetaFilter::Kernel& filterState,
                                                SpatialBands::Kernel& widthsState, const float* dryLeft, const float* dryRight,
                                                float* left, float* right, int numSamples) noexcept
{
    // Local copies: the samples written could alias the states behind the references, which
    // would keep the states in memory instead of registers.
    auto envelope = envelopeState;
    auto filter = filterState;
    auto widths = widthsState;

    // The envelope follows the dry input, so the filter's changes to left and right don't reach it
    // through those buffers.
    auto beforeWidths = [&] (int i)
    {
        if constexpr (envelopeOn)
            envelope.process (dryLeft[i], dryRight[i]);

        if constexpr (filterOn)
            filter.process (left[i], right[i]);
    };

    if constexpr (widthWork == WidthWork::bands)
    {
        // The band code drives the loop here and must call beforeWidths once per frame, in order,
        // because the envelope and filter carry state between samples.
        widths.process (left, right, numSamples, beforeWidths);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            beforeWidths (i);

            if constexpr (widthWork == WidthWork::sideGain)
                widths.scaleSide (left[i], right[i]);
        }
    }

    // Without this the next block would start again from the old states; a stage that is off gets
    // its own values back.
    envelopeState = envelope;
    filterState = filter;
    widthsState = widths;
}

/** The loop for the width work, built for level. */
template <bool envelopeOn, bool filterOn>
FrameShaper::Loop shapeFor (WidthWork widthWork, CpuFeatures::Level level) noexcept
{
    switch (widthWork)
    {
        case WidthWork::none:
            return cpuBuilds::builtFor<&shapeFrames<envelopeOn, filterOn, WidthWork::none>> (level);
        case WidthWork::sideGain:
            return cpuBuilds::builtFor<&shapeFrames<envelopeOn, filterOn, WidthWork::sideGain>> (level);
        // Leaves the switch so that the return below also covers a value outside the enum.
        case WidthWork::bands:
            break;
    }

    return cpuBuilds::builtFor<&shapeFrames<envelopeOn, filterOn, WidthWork::bands>> (level);
}
} // namespace

FrameShaper::Loop FrameShaper::choose (bool envelopeOn, bool filterOn, WidthWork widthWork, CpuFeatures::Level level) noexcept
{
    // Run-time flags become template arguments here: false, true and sideGain give
    // shapeFrames<false, true, WidthWork::sideGain>, which tests none of them per sample.
    if (envelopeOn)
        return filterOn ? shapeFor<true, true> (widthWork, level) : shapeFor<true, false> (widthWork, level);

    return filterOn ? shapeFor<false, true> (widthWork, level) : shapeFor<false, false> (widthWork, level);
}
