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
    writeIndex = 0;
    countdown = 0;

    for (auto& g : grains)
        g = {};
}

void GrainDelay::buildEnvelopeTable() noexcept
{
    // Grain ages are whole numbers below the grain length, so a table holds every window value.
    for (int a = 0; a < grainLength; ++a)
        envelopeTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) grainLength));
}

float GrainDelay::processSample (float x, float delaySamples, float feedback, float grainRatio,
                                 float spraySamples, juce::Random& random) noexcept
{
    auto wet = 0.0f;

    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        const auto i = (int) g.readPos;
        const auto frac = (float) (g.readPos - (double) i);
        const auto s0 = buffer[(size_t) (i & bufferMask)];
        const auto s1 = buffer[(size_t) ((i + 1) & bufferMask)];
        wet += envelopeTable[(size_t) g.age] * (s0 + frac * (s1 - s0));

        g.readPos += (double) grainRatio;
        g.age += 1.0f;

        if ((int) g.age >= grainLength)
            g.active = false;
    }

    buffer[(size_t) writeIndex] = wet * feedback + x;

    if (--countdown <= 0)
    {
        auto free = std::find_if (grains.begin(), grains.end(), [] (const Grain& g) { return ! g.active; });

        if (free != grains.end())
        {
            free->active = true;
            free->age = 0.0f;
            const auto r = random.nextFloat();
            // One grain length plus the delay behind the writer, so even a grain read at twice
            // the speed stays behind it.
            const auto start = (int) ((2.0f * r - 1.0f) * spraySamples) - grainLength - (int) delaySamples + writeIndex;
            free->readPos = (double) (start & bufferMask);
        }

        countdown = std::max (1, grainLength / 2);
    }

    writeIndex = (writeIndex + 1) & bufferMask;
    return wet;
}
