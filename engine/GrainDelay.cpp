#include "engine/GrainDelay.h"

#include "engine/EightReads.h"

#include <algorithm>
#include <array>
#include <cmath>

GrainDelay::GrainDelay (CpuFeatures::Level level) : readLevel (level)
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
[[gnu::always_inline]] inline void addReadsOneByOne (const float* line, const float* envelope, int origin, float originFraction,
                                                     int ages, float ratio, float* wet, int count) noexcept
{
    constexpr auto mask = GrainDelay::bufferMask;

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

// The eight-wide reads are inlined into each build, so no vector crosses a call.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
/** The reads as above. Unpitched grains from a whole sample read whole samples in a row, and
    with eightWide, a grain no faster than twice the speed is read eight at a time (its eight
    positions and their neighbours then lie within 16 samples), each with the step's arithmetic. */
[[gnu::always_inline]] inline void addGrainReads (const float* line, const float* envelope, int origin, float originFraction,
                                                  int ages, float ratio, float* wet, int count, bool eightWide) noexcept
{
    using namespace eightReads;

    if (ratio == 1.0f && originFraction == 0.0f && ((origin + ages) & GrainDelay::bufferMask) + count <= GrainDelay::bufferSize)
    {
        const auto* samples = line + ((origin + ages) & GrainDelay::bufferMask);
        constexpr auto frac = 0.0f;

        for (int i = 0; i < count; ++i)
            wet[i] += envelope[i] * (samples[i] + frac * (samples[i + 1] - samples[i]));

        return;
    }

    int i = 0;

    if (eightWide && ratio <= 2.0f)
    {
        const Floats ratios = ratio - Floats {};
        const Floats fractions = originFraction - Floats {};

        for (; i + 8 <= count; i += 8)
        {
            const auto offset = fractions + __builtin_convertvector((ages + i) + lanes, Floats) * ratios;
            const auto whole = __builtin_convertvector(offset, Ints);
            const auto first = (origin + whole[0]) & GrainDelay::bufferMask;

            // Past the line's end, or a rounding that spreads the eight further: one by one.
            if (! fit (first, whole[7] - whole[0], GrainDelay::bufferSize))
            {
                addReadsOneByOne (line, envelope + i, origin, originFraction, ages + i, ratio, wet + i, 8);
                continue;
            }

            Floats s0, s1;
            gather (line + first, whole - whole[0], s0, s1);
            const auto frac = offset - __builtin_convertvector(whole, Floats);
            store (wet + i, load (wet + i) + load (envelope + i) * (s0 + frac * (s1 - s0)));
        }
    }

    addReadsOneByOne (line, envelope + i, origin, originFraction, ages + i, ratio, wet + i, count - i);
}
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
} // namespace

void GrainDelay::readGrain (const Grain& g, float ratio, float* wet, int count) const noexcept
{
    cpuBuilds::run<&addGrainReads> (readLevel, buffer.data(), envelopeTable.data() + g.age, g.origin, g.originFraction,
                                    g.age - g.originAge, ratio, wet, count, readLevel != CpuFeatures::Level::anyX64);
}
