#pragma once

#include "engine/CpuFeatures.h"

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

    /** The grain reads run in the build for level, which must run here; each build gives the
        same samples. */
    explicit GrainDelay (CpuFeatures::Level level = CpuFeatures::best());

    /** Grain length of 60 ms at the rate (256..16384 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    void reset() noexcept;

    /** Returns the wet grain sum; random is the processor's shared generator. */
    float processSample (float x, float delaySamples, float feedback, float grainRatio,
                         float spraySamples, juce::Random& random) noexcept
    {
        useRatio (line, grainRatio);
        return step (line, x, delaySamples, feedback, spraySamples, random);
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
        // The reads are counted from a whole line position: at age a the grain reads at origin +
        // originFraction + (a - originAge) x the ratio, so the fraction keeps a float's precision
        // anywhere in the 2^19-sample line and no running sum bends the read speed.
        int origin = 0;
        float originFraction = 0.0f;
        int originAge = 0;
        int age = 0;

        float offsetAt (int atAge, float ratio) const noexcept { return originFraction + (float) (atAge - originAge) * ratio; }
    };

    /** Everything but the samples: small enough to live in registers through a run. */
    struct LineState
    {
        std::array<Grain, numGrains> grains {};
        int writeIndex = 0;
        int countdown = 0;
        float ratio = 1.0f; // the ratio the grains' origins move at
    };

    /** The grains' origins brought to their current ages when the ratio changes, so it changes
        from here on. The ratio is held to 0..16 (the processor's is 0.5..2). */
    static void useRatio (LineState& state, float grainRatio) noexcept
    {
        const auto ratio = std::clamp (grainRatio, 0.0f, 16.0f);

        if (ratio == state.ratio)
            return;

        for (auto& g : state.grains)
        {
            const auto offset = g.offsetAt (g.age, state.ratio);
            const auto whole = (int) offset;
            g.origin = (g.origin + whole) & bufferMask;
            g.originFraction = offset - (float) whole;
            g.originAge = g.age;
        }

        state.ratio = ratio;
    }

    /** A sample into the line at index, with the guard past the end kept. */
    void writeLine (int index, float sample) noexcept
    {
        buffer[(std::size_t) index] = sample;

        if (index == 0)
            buffer[bufferSize] = sample;
    }

    float step (LineState& state, float x, float delaySamples, float feedback, float spraySamples,
                juce::Random& random) noexcept
    {
        auto wet = 0.0f;

        for (auto& g : state.grains)
        {
            if (! g.active)
                continue;

            const auto offset = g.offsetAt (g.age, state.ratio);
            const auto whole = (int) offset;
            const auto frac = offset - (float) whole;
            const auto at = (std::size_t) ((g.origin + whole) & bufferMask);
            wet += envelopeTable[(std::size_t) g.age] * (buffer[at] + frac * (buffer[at + 1] - buffer[at]));

            if (++g.age >= grainLength)
                g.active = false;
        }

        writeLine (state.writeIndex, wet * feedback + x);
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
                const auto r = random.nextFloat();
                // One grain length plus the delay behind the writer: without spray forward, even
                // a grain read at twice the speed stays behind it (stretches check the rest).
                const auto start = (int) ((2.0f * r - 1.0f) * spraySamples) - grainLength - (int) delaySamples + state.writeIndex;
                *free = { true, start & bufferMask, 0.0f, 0, 0 };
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

    /** A grain's envelope-weighted reads over its next count samples, added into wet. */
    void readGrain (const Grain& g, float ratio, float* wet, int count) const noexcept;

    /** Whether every read of the grain's next numSamples lies outside the numSamples samples
        written from writeIndex on. */
    bool canReadAhead (const Grain& g, int writeIndex, int numSamples, float ratio) const noexcept;

    // One guard sample past the end repeats the first, so a read of two neighbours needs no wrap.
    std::array<float, bufferSize + 1> buffer {};

    const CpuFeatures::Level readLevel;
    LineState line;
    int grainLength = 2048;
    double sampleRate = 44100.0;

    /** The Hann envelope for every whole age of the current grain length. */
    std::array<float, maxGrainLength> envelopeTable {};
};
