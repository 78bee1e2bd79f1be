#pragma once

#include "engine/CpuFeatures.h"
#include "engine/EnvelopeFollower.h"
#include "engine/MetaFilter.h"
#include "engine/SpatialBands.h"

/**
    The envelope follower, the meta filter and the width bands over a run in one loop: each is a
    recursion that waits on its own previous sample, and in one loop they overlap. There is a
    loop for every combination of the work, so no frame tests what is switched on.

    Each loop is built for every instruction-set level (see cpuBuilds::builtFor), with the same
    bits from each.
*/
class FrameShaper
{
public:
    /** What the width stage does in a run: nothing (a mono block), only the side gain (every
        band flat), or the bands and the side gain. */
    enum class WidthWork
    {
        none,
        sideGain,
        bands
    };

    using Loop = void (*) (EnvelopeFollower::Kernel& envelope, MetaFilter::Kernel& filter, SpatialBands::Kernel& widths,
                           const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples) noexcept;

    /** The loop for the work, built for level, which must run here (CpuFeatures::best()). */
    static Loop choose (bool envelopeOn, bool filterOn, WidthWork widthWork, CpuFeatures::Level level) noexcept;
};
