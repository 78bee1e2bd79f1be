#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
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
    // 60 ms up to 192 kHz is 11520 samples.
    static constexpr int maxGrainLength = 16384;

    GrainDelay();

    /** Grain length of 60 ms at the rate (256..16384 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    void reset() noexcept;

    /** Returns the wet grain sum; random is the processor's shared generator. */
    float processSample (float x, float delaySamples, float feedback, float grainRatio,
                         float spraySamples, juce::Random& random) noexcept
    {
        return step (line, x, delaySamples, feedback, grainRatio, spraySamples, random);
    }

    /** Both channels over a run, a stretch between grain starts at a time. A grain may start
        and draw from the shared generator only at a stretch's last sample, where the left delay
        draws first, as it does at every sample. */
    static void processPair (GrainDelay& left, const float* leftInput, float* leftWet,
                             GrainDelay& right, const float* rightInput, float* rightWet, int numSamples,
                             float delaySamples, float feedback, float grainRatio, float spraySamples,
                             juce::Random& random) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const auto count = std::min ({ numSamples - done, left.samplesUntilNextGrain(), right.samplesUntilNextGrain() });
            left.processStretch (leftInput + done, leftWet + done, count, delaySamples, feedback, grainRatio, spraySamples, random);
            right.processStretch (rightInput + done, rightWet + done, count, delaySamples, feedback, grainRatio, spraySamples, random);
            done += count;
        }
    }

    /** Samples up to and including the next one at which a grain may start and draw from the
        shared generator; the schedule does not depend on the signal. */
    int samplesUntilNextGrain() const noexcept { return std::max (1, line.countdown); }

    int getGrainLength() const noexcept { return grainLength; }

private:
    struct Grain
    {
        bool active = false;
        // Double: late in the 2^19-sample line a float keeps only 1/16 sample, which would bend
        // the read speed (the grain pitch) by up to a ninth of a semitone.
        double readPos = 0.0;
        int age = 0;
    };

    /** Everything but the samples: small enough to live in registers through a run. */
    struct LineState
    {
        std::array<Grain, numGrains> grains {};
        int writeIndex = 0;
        int countdown = 0;
    };

    float step (LineState& state, float x, float delaySamples, float feedback, float grainRatio,
                float spraySamples, juce::Random& random) noexcept
    {
        auto wet = 0.0f;

        for (auto& g : state.grains)
        {
            if (! g.active)
                continue;

            const auto i = (int) g.readPos;
            const auto frac = (float) (g.readPos - (double) i);
            const auto s0 = buffer[(std::size_t) (i & bufferMask)];
            const auto s1 = buffer[(std::size_t) ((i + 1) & bufferMask)];
            wet += envelopeTable[(std::size_t) g.age] * (s0 + frac * (s1 - s0));

            g.readPos += (double) grainRatio;
            ++g.age;

            if (g.age >= grainLength)
                g.active = false;
        }

        buffer[(std::size_t) state.writeIndex] = wet * feedback + x;
        advance (state, delaySamples, spraySamples, random);
        return wet;
    }

    /** The end of a sample's step: a grain starts when the countdown runs out, then the writer
        moves on. */
    void advance (LineState& state, float delaySamples, float spraySamples, juce::Random& random) const noexcept
    {
        if (--state.countdown <= 0)
        {
            auto free = std::find_if (state.grains.begin(), state.grains.end(), [] (const Grain& g)
                                      { return ! g.active; });

            if (free != state.grains.end())
            {
                free->active = true;
                free->age = 0;
                const auto r = random.nextFloat();
                // One grain length plus the delay behind the writer, so even a grain read at twice
                // the speed stays behind it.
                const auto start = (int) ((2.0f * r - 1.0f) * spraySamples) - grainLength - (int) delaySamples + state.writeIndex;
                free->readPos = (double) (start & bufferMask);
            }

            state.countdown = std::max (1, grainLength / 2);
        }

        state.writeIndex = (state.writeIndex + 1) & bufferMask;
    }

    void buildEnvelopeTable() noexcept;

    /** Up to samplesUntilNextGrain() samples: the grains are read a grain at a time for the
        whole stretch, then the line is written, unless a read would meet a sample written in
        the stretch, which only the sample-by-sample step gets right. */
    void processStretch (const float* input, float* wet, int numSamples, float delaySamples, float feedback,
                         float grainRatio, float spraySamples, juce::Random& random) noexcept;

    /** One grain's envelope-weighted reads from start on, added into wet. */
    void readGrain (double start, double ratio, const float* envelope, float* wet, int count) const noexcept;

    /** Whether every read of the grain's next numSamples lies outside the numSamples samples
        written from writeIndex on, and its read positions, start + age x ratio, are exact in a
        double, so they can be worked out for any age without the running sum. */
    bool canReadAhead (const Grain& g, int writeIndex, int numSamples, double ratio) const noexcept;

    std::array<float, bufferSize> buffer {};
    LineState line;
    int grainLength = 2048;
    double sampleRate = 44100.0;

    /** The Hann envelope for every whole age of the current grain length. */
    std::array<float, maxGrainLength> envelopeTable {};
};
