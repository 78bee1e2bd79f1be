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
