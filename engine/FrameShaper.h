#pragma once

#include "engine/EnvelopeFollower.h"
#include "engine/MetaFilter.h"
#include "engine/SpatialBands.h"

/**
    The envelope follower, the meta filter and the width bands over a run in one loop: each is a
    recursion that waits on its own previous sample, and in one loop they overlap. There is a
    loop for every combination of the work, so no frame tests what is switched on.

    Each loop is built twice: for any x86-64, and for processors with AVX, whose three-operand
    encoding of the same instructions spares the register copies. The arithmetic is the same,
    so are the results, to the bit.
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

    /** The loop for the work; the AVX build if useAvx, which only where CpuFeatures::hasAvx(). */
    static Loop choose (bool envelopeOn, bool filterOn, WidthWork widthWork, bool useAvx) noexcept;
};
