#include "engine/GrainDelay.h"

#include <algorithm>
#include <cmath>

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

void GrainDelay::readGrain (const Grain& g, float ratio, float* wet, int count) const noexcept
{
    const auto* envelope = envelopeTable.data() + g.age;
    const auto ages = g.age - g.originAge;

    // Unpitched grains from a whole sample read whole samples in a row: the same interpolation
    // with a fraction of 0, from memory in order, which vectorises without gathering.
    if (ratio == 1.0f && g.originFraction == 0.0f && ((g.origin + ages) & bufferMask) + count <= bufferSize)
    {
        const auto* samples = buffer.data() + ((g.origin + ages) & bufferMask);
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
            const auto offset = g.originFraction + (float) (ages + start + i) * ratio;
            const auto whole = (int) offset;
            at[(std::size_t) i] = (g.origin + whole) & bufferMask;
            fraction[(std::size_t) i] = offset - (float) whole;
        }

        for (int i = 0; i < length; ++i)
        {
            const auto first = (std::size_t) at[(std::size_t) i];
            sample[(std::size_t) i] = buffer[first] + fraction[(std::size_t) i] * (buffer[first + 1] - buffer[first]);
        }

        auto* w = wet + start;
        const auto* e = envelope + start;

        for (int i = 0; i < length; ++i)
            w[i] += e[i] * sample[(std::size_t) i];
    }
}
