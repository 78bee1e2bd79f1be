#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    A feedback delay line replayed through four overlapping Hann-windowed grains, with grain pitch
    and random start jitter ("spray"). One per channel.
*/
class GrainDelay
{
public:
    static constexpr int bufferSize = 1 << 19;
    static constexpr int bufferMask = bufferSize - 1;
    static constexpr int numGrains = 4;
    static constexpr int maxGrainLength = 8192;

    GrainDelay();

    /** Grain length of 60 ms at the rate (256..8192 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    void reset() noexcept;

    /** Returns the wet grain sum; random is the processor's shared generator. */
    float processSample (float x, float delaySamples, float feedback, float grainRatio,
                         float spraySamples, juce::Random& random) noexcept;

    int getGrainLength() const noexcept { return grainLength; }

private:
    struct Grain
    {
        bool active = false;
        // Double: late in the 2^19-sample line a float keeps only 1/16 sample, which would bend
        // the read speed (the grain pitch) by up to a ninth of a semitone.
        double readPos = 0.0;
        float age = 0.0f;
    };

    void buildEnvelopeTable() noexcept;

    std::array<float, bufferSize> buffer {};
    std::array<Grain, numGrains> grains {};
    int writeIndex = 0;
    int countdown = 0;
    int grainLength = 2048;
    double sampleRate = 44100.0;

    /** The Hann envelope for every whole age of the current grain length. */
    std::array<float, maxGrainLength> envelopeTable {};
};
