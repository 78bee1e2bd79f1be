#include "engine/FrameShaper.h"

#include <array>
#include <utility>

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

    auto beforeWidths = [&] (int i)
    {
        if constexpr (envelopeOn)
            envelope.process (dryLeft[i], dryRight[i]);

        if constexpr (filterOn)
            filter.process (left[i], right[i]);
    };

    if constexpr (widthWork == WidthWork::bands)
    {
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

    envelopeState = envelope;
    filterState = filter;
    widthsState = widths;
}

template <bool envelopeOn, bool filterOn, WidthWork widthWork>
void shapeAnyX64 (EnvelopeFollower::Kernel& envelope, MetaFilter::Kernel& filter, SpatialBands::Kernel& widths,
                  const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples) noexcept
{
    shapeFrames<envelopeOn, filterOn, widthWork> (envelope, filter, widths, dryLeft, dryRight, left, right, numSamples);
}

#if VEXATONE_WIDER_BUILDS
template <bool envelopeOn, bool filterOn, WidthWork widthWork>
[[gnu::target ("avx")]] void shapeAvx (EnvelopeFollower::Kernel& envelope, MetaFilter::Kernel& filter, SpatialBands::Kernel& widths,
                                       const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples) noexcept
{
    shapeFrames<envelopeOn, filterOn, widthWork> (envelope, filter, widths, dryLeft, dryRight, left, right, numSamples);
}

template <bool envelopeOn, bool filterOn, WidthWork widthWork>
[[gnu::target ("avx512f,avx512vl")]] void shapeAvx512 (EnvelopeFollower::Kernel& envelope, MetaFilter::Kernel& filter,
                                                       SpatialBands::Kernel& widths, const float* dryLeft, const float* dryRight,
                                                       float* left, float* right, int numSamples) noexcept
{
    shapeFrames<envelopeOn, filterOn, widthWork> (envelope, filter, widths, dryLeft, dryRight, left, right, numSamples);
}
#endif

template <CpuFeatures::Level level, std::size_t... index>
constexpr std::array<FrameShaper::Loop, sizeof...(index)> makeLoops (std::index_sequence<index...>)
{
#if VEXATONE_WIDER_BUILDS
    if constexpr (level == CpuFeatures::Level::avx512)
        return { shapeAvx512<index / 6 == 1, index / 3 % 2 == 1, (WidthWork) (index % 3)>... };

    if constexpr (level == CpuFeatures::Level::avx)
        return { shapeAvx<index / 6 == 1, index / 3 % 2 == 1, (WidthWork) (index % 3)>... };
#endif

    return { shapeAnyX64<index / 6 == 1, index / 3 % 2 == 1, (WidthWork) (index % 3)>... };
}

// Indexed by the level, then envelope on (6), filter on (3) and the width work (0 to 2).
constexpr std::array<std::array<FrameShaper::Loop, 12>, 3> loops {
    makeLoops<CpuFeatures::Level::anyX64> (std::make_index_sequence<12>()),
    makeLoops<CpuFeatures::Level::avx> (std::make_index_sequence<12>()),
    makeLoops<CpuFeatures::Level::avx512> (std::make_index_sequence<12>())
};
} // namespace

FrameShaper::Loop FrameShaper::choose (bool envelopeOn, bool filterOn, WidthWork widthWork, CpuFeatures::Level level) noexcept
{
    const auto index = (envelopeOn ? 6u : 0u) + (filterOn ? 3u : 0u) + (std::size_t) widthWork;
    return loops[(std::size_t) level][index];
}
