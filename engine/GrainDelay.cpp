#include "engine/GrainDelay.h"

#include "engine/FourLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

bool GrainDelay::canReadAhead (const Grain& g, int writeIndex, int numSamples, double ratio) const noexcept
{
    // A ratio from 0.5 to 2 has 24 significant bits, in steps of 2^-24 at the finest; the
    // positions of a grain that began on a whole sample stay on that grid and below 2^20, which a
    // double holds exactly, so the sum of n steps is exactly n times the step.
    constexpr auto gridSteps = 16777216.0; // 2^24

    constexpr auto positionLimit = 1048576.0; // 2^20

    if (ratio < 0.5 || ratio > 2.0 || g.readPos < 0.0 || g.readPos >= positionLimit
        || std::floor (g.readPos * gridSteps) != g.readPos * gridSteps)
        return false;

    const auto count = std::min (numSamples, grainLength - g.age);
    const auto first = (int) g.readPos;
    const auto last = (int) (g.readPos + (double) (count - 1) * ratio) + 1;
    const auto distance = (first - writeIndex) & bufferMask;
    return distance >= numSamples && distance + (last - first) < bufferSize;
}

void GrainDelay::processStretch (const float* input, float* wet, int numSamples, float delaySamples, float feedback,
                                 float grainRatio, float spraySamples, juce::Random& random) noexcept
{
    auto state = line;
    const auto ratio = (double) grainRatio;

    const auto readAhead = std::all_of (state.grains.begin(), state.grains.end(), [&] (const Grain& g)
                                        { return ! g.active || canReadAhead (g, state.writeIndex, numSamples, ratio); });

    if (! readAhead || numSamples < 2)
    {
        for (int i = 0; i < numSamples; ++i)
            wet[i] = step (state, input[i], delaySamples, feedback, grainRatio, spraySamples, random);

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
        const auto start = g.readPos;
        readGrain (start, ratio, envelopeTable.data() + g.age, wet, count);

        g.readPos = start + (double) count * ratio;
        g.age += count;

        if (g.age >= grainLength)
            g.active = false;
    }

    for (int i = 0; i < numSamples; ++i)
        buffer[(std::size_t) ((state.writeIndex + i) & bufferMask)] = wet[i] * feedback + input[i];

    // Up to the stretch's last sample, which may start a grain as the step does.
    state.writeIndex = (state.writeIndex + numSamples - 1) & bufferMask;
    state.countdown -= numSamples - 1;
    advance (state, delaySamples, spraySamples, random);
    line = state;
}

void GrainDelay::readGrain (double start, double ratio, const float* envelope, float* wet, int count) const noexcept
{
    const auto firstWhole = (int) start;

    // Unpitched grains read whole samples in a row: the same interpolation with a fraction of
    // 0, from memory in order, which vectorises without gathering.
    if (ratio == 1.0 && (double) firstWhole == start && (firstWhole & bufferMask) + count < bufferSize)
    {
        const auto* samples = buffer.data() + (firstWhole & bufferMask);
        constexpr auto frac = 0.0f;

        for (int i = 0; i < count; ++i)
            wet[i] += envelope[i] * (samples[i] + frac * (samples[i + 1] - samples[i]));

        return;
    }

    int i = 0;

#if VEXATONE_FOUR_LANES_SSE
    // Four samples at a time. The positions are exact (see canReadAhead), so stepping them
    // gives the same doubles as start + i x ratio; each lane then does the scalar arithmetic.
    auto positionsLow = _mm_setr_pd (start, start + ratio);
    auto positionsHigh = _mm_setr_pd (start + 2.0 * ratio, start + 3.0 * ratio);
    const auto stride = _mm_set1_pd (4.0 * ratio);
    const auto mask = _mm_set1_epi32 (bufferMask);
    const auto one = _mm_set1_epi32 (1);

    for (; i + 4 <= count; i += 4)
    {
        const auto wholeLow = _mm_cvttpd_epi32 (positionsLow);
        const auto wholeHigh = _mm_cvttpd_epi32 (positionsHigh);
        const auto whole = _mm_unpacklo_epi64 (wholeLow, wholeHigh);
        const auto fracLow = _mm_cvtpd_ps (_mm_sub_pd (positionsLow, _mm_cvtepi32_pd (wholeLow)));
        const auto fracHigh = _mm_cvtpd_ps (_mm_sub_pd (positionsHigh, _mm_cvtepi32_pd (wholeHigh)));
        const auto frac = _mm_movelh_ps (fracLow, fracHigh);

        alignas (16) std::int32_t first[4], second[4];
        _mm_store_si128 ((__m128i*) first, _mm_and_si128 (whole, mask));
        _mm_store_si128 ((__m128i*) second, _mm_and_si128 (_mm_add_epi32 (whole, one), mask));

        const auto s0 = _mm_setr_ps (buffer[(std::size_t) first[0]], buffer[(std::size_t) first[1]],
                                     buffer[(std::size_t) first[2]], buffer[(std::size_t) first[3]]);
        const auto s1 = _mm_setr_ps (buffer[(std::size_t) second[0]], buffer[(std::size_t) second[1]],
                                     buffer[(std::size_t) second[2]], buffer[(std::size_t) second[3]]);
        const auto sample = _mm_add_ps (s0, _mm_mul_ps (frac, _mm_sub_ps (s1, s0)));
        const auto term = _mm_mul_ps (_mm_loadu_ps (envelope + i), sample);
        _mm_storeu_ps (wet + i, _mm_add_ps (_mm_loadu_ps (wet + i), term));

        positionsLow = _mm_add_pd (positionsLow, stride);
        positionsHigh = _mm_add_pd (positionsHigh, stride);
    }
#endif

    for (; i < count; ++i)
    {
        const auto position = start + (double) i * ratio;
        const auto whole = (int) position;
        const auto frac = (float) (position - (double) whole);
        const auto s0 = buffer[(std::size_t) (whole & bufferMask)];
        const auto s1 = buffer[(std::size_t) ((whole + 1) & bufferMask)];
        wet[i] += envelope[i] * (s0 + frac * (s1 - s0));
    }
}
