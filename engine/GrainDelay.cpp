#include "engine/GrainDelay.h"

#include <algorithm>
#include <array>
#include <cmath>

#if VEXATONE_WIDER_BUILDS
#include <immintrin.h>
#endif

GrainDelay::GrainDelay()
{
    buildEnvelopeTable();
}

void GrainDelay::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    grainLength = std::clamp ((int) (sampleRate * 0.06), 256, maxGrainLength);
    buildEnvelopeTable();
    reset();
}

void GrainDelay::reset() noexcept
{
    buffer.fill (0.0f);
    line = {};
}

void GrainDelay::buildEnvelopeTable() noexcept
{
    // Grain ages are whole numbers below the grain length, so a table holds every window value.
    for (int a = 0; a < grainLength; ++a)
        envelopeTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) grainLength));
}

bool GrainDelay::canReadAhead (const Grain& g, int writeIndex, int numSamples, float ratio) const noexcept
{
    // With a ratio of 0 or more the reads move forward, so the first and the last bound them.
    const auto count = std::min (numSamples, grainLength - g.age);
    const auto first = g.origin + (int) g.offsetAt (g.age, ratio);
    const auto last = g.origin + (int) g.offsetAt (g.age + count - 1, ratio) + 1;
    const auto distance = (first - writeIndex) & bufferMask;
    return distance >= numSamples && distance + (last - first) < bufferSize;
}

void GrainDelay::processStretch (const float* input, float* wet, int numSamples, float delaySamples, float feedback,
                                 float grainRatio, float spraySamples, juce::Random& random) noexcept
{
    auto state = line;
    useRatio (state, grainRatio);

    const auto readAhead = std::all_of (state.grains.begin(), state.grains.end(), [&] (const Grain& g)
                                        { return ! g.active || canReadAhead (g, state.writeIndex, numSamples, state.ratio); });

    if (! readAhead || numSamples < 2)
    {
        for (int i = 0; i < numSamples; ++i)
            wet[i] = step (state, input[i], delaySamples, feedback, spraySamples, random);

        line = state;
        return;
    }

    std::fill (wet, wet + numSamples, 0.0f);

    // Grain by grain in the step's order, so each sample's sum is added up as it is there.
    for (auto& g : state.grains)
    {
        if (! g.active)
            continue;

        const auto count = std::min (numSamples, grainLength - g.age);
        readGrain (g, state.ratio, wet, count);
        g.age += count;

        if (g.age >= grainLength)
            g.active = false;
    }

    const auto untilEnd = std::min (numSamples, bufferSize - state.writeIndex);
    auto* line0 = buffer.data() + state.writeIndex;

    for (int i = 0; i < untilEnd; ++i)
        line0[i] = wet[i] * feedback + input[i];

    for (int i = untilEnd; i < numSamples; ++i)
        buffer[(std::size_t) (i - untilEnd)] = wet[i] * feedback + input[i];

    if (state.writeIndex == 0 || untilEnd < numSamples)
        buffer[bufferSize] = buffer[0];

    // Up to the stretch's last sample, which may start a grain as the step does.
    state.writeIndex = (state.writeIndex + numSamples - 1) & bufferMask;
    state.countdown -= numSamples - 1;
    advance (state, delaySamples, spraySamples, random);
    line = state;
}

namespace
{
/** A grain's reads from line, which holds GrainDelay::bufferSize samples and the guard: at i
    samples on, origin + originFraction + (ages + i) x ratio, weighted by envelope[i] and added
    into wet. */
[[gnu::always_inline]] inline void addGrainReads (const float* line, const float* envelope, int origin, float originFraction,
                                                  int ages, float ratio, float* wet, int count) noexcept
{
    constexpr auto mask = GrainDelay::bufferMask;

    // Unpitched grains from a whole sample read whole samples in a row: the same interpolation
    // with a fraction of 0, from memory in order, which vectorises without gathering.
    if (ratio == 1.0f && originFraction == 0.0f && ((origin + ages) & mask) + count <= GrainDelay::bufferSize)
    {
        const auto* samples = line + ((origin + ages) & mask);
        constexpr auto frac = 0.0f;

        for (int i = 0; i < count; ++i)
            wet[i] += envelope[i] * (samples[i] + frac * (samples[i + 1] - samples[i]));

        return;
    }

    // The positions first, then the reads into a scratch the line cannot alias, then the sum:
    // loops that vectorise, each sample with the step's arithmetic.
    constexpr int stride = 256;
    std::array<int, stride> at;
    std::array<float, stride> fraction, sample;

    for (int start = 0; start < count; start += stride)
    {
        const auto length = std::min (stride, count - start);

        for (int i = 0; i < length; ++i)
        {
            const auto offset = originFraction + (float) (ages + start + i) * ratio;
            const auto whole = (int) offset;
            at[(std::size_t) i] = (origin + whole) & mask;
            fraction[(std::size_t) i] = offset - (float) whole;
        }

        for (int i = 0; i < length; ++i)
        {
            const auto first = (std::size_t) at[(std::size_t) i];
            sample[(std::size_t) i] = line[first] + fraction[(std::size_t) i] * (line[first + 1] - line[first]);
        }

        auto* w = wet + start;
        const auto* e = envelope + start;

        for (int i = 0; i < length; ++i)
            w[i] += e[i] * sample[(std::size_t) i];
    }
}

void addGrainReadsAnyX64 (const float* line, const float* envelope, int origin, float originFraction, int ages, float ratio,
                          float* wet, int count) noexcept
{
    addGrainReads (line, envelope, origin, originFraction, ages, ratio, wet, count);
}

#if VEXATONE_WIDER_BUILDS
/** Eight reads at a time where a grain moves no faster than twice the speed: eight positions
    and their right neighbours then lie within 16 samples in a row, which two loads and two
    permutes gather. Each read is the step's arithmetic, in the same order. */
[[gnu::target ("avx512f,avx512vl")]] void addGrainReadsAvx512 (const float* line, const float* envelope, int origin,
                                                               float originFraction, int ages, float ratio, float* wet,
                                                               int count) noexcept
{
    int i = 0;

    if (ratio <= 2.0f && ! (ratio == 1.0f && originFraction == 0.0f))
    {
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const auto one = _mm256_set1_epi32 (1);
        const auto ratios = _mm256_set1_ps (ratio);
        const auto fractions = _mm256_set1_ps (originFraction);

        for (; i + 8 <= count; i += 8)
        {
            const auto offset = _mm256_add_ps (fractions, _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (ages + i), lanes)), ratios));
            const auto whole = _mm256_cvttps_epi32 (offset);
            const auto firstWhole = _mm256_cvtsi256_si32 (whole);
            const auto lastWhole = _mm_extract_epi32 (_mm256_extracti128_si256 (whole, 1), 3);
            const auto first = (origin + firstWhole) & GrainDelay::bufferMask;

            // Past the line's end, or a rounding that spreads the eight further: one by one.
            if (lastWhole - firstWhole > 14 || first + 16 > GrainDelay::bufferSize + 1)
            {
                addGrainReads (line, envelope + i, origin, originFraction, ages + i, ratio, wet + i, 8);
                continue;
            }

            const auto steps = _mm256_sub_epi32 (whole, _mm256_set1_epi32 (firstWhole));
            const auto low = _mm256_loadu_ps (line + first);
            const auto high = _mm256_loadu_ps (line + first + 8);
            const auto s0 = _mm256_permutex2var_ps (low, steps, high);
            const auto s1 = _mm256_permutex2var_ps (low, _mm256_add_epi32 (steps, one), high);
            const auto frac = _mm256_sub_ps (offset, _mm256_cvtepi32_ps (whole));
            const auto sample = _mm256_add_ps (s0, _mm256_mul_ps (frac, _mm256_sub_ps (s1, s0)));
            _mm256_storeu_ps (wet + i, _mm256_add_ps (_mm256_loadu_ps (wet + i), _mm256_mul_ps (_mm256_loadu_ps (envelope + i), sample)));
        }
    }

    addGrainReads (line, envelope + i, origin, originFraction, ages + i, ratio, wet + i, count - i);
}
#endif
} // namespace

void GrainDelay::readGrain (const Grain& g, float ratio, float* wet, int count) const noexcept
{
#if VEXATONE_WIDER_BUILDS
    const auto reads = readLevel == CpuFeatures::Level::avx512 ? addGrainReadsAvx512 : addGrainReadsAnyX64;
#else
    const auto reads = addGrainReadsAnyX64;
#endif

    reads (buffer.data(), envelopeTable.data() + g.age, g.origin, g.originFraction, g.age - g.originAge, ratio, wet, count);
}
