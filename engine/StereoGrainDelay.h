#pragma once

#include "engine/GrainDelay.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <array>

/** The grain stage: a grain delay per channel, fed by the signal and mixed back into it. */
class StereoGrainDelay
{
public:
    explicit StereoGrainDelay (CpuFeatures::Level level = CpuFeatures::best())
        : delays { GrainDelay { level }, GrainDelay { level } }
    {
    }

    /** What the lines read from the working values, once per block. */
    struct Settings
    {
        float delaySamples = 1.0f;
        float feedback = 0.0f;
        float grainRatio = 1.0f;
        float spraySamples = 0.0f;
    };

    /** The grain length for a rate (allocates nothing), then reset. */
    void prepare (double sampleRate) noexcept
    {
        for (auto& delay : delays)
            delay.prepare (sampleRate);
    }

    /** Clears both lines and their grains. */
    void reset() noexcept
    {
        for (auto& delay : delays)
            delay.reset();
    }

    /** Samples up to and including the next one at which a grain may start and draw from the
        shared generator: a run of the chain ends there, so the draws do not depend on where
        blocks end. */
    int samplesUntilNextGrain() const noexcept
    {
        return std::min (delays[0].samplesUntilNextGrain(), delays[1].samplesUntilNextGrain());
    }

    /** A run of stereo samples in place: the signal feeds the lines, and their grains are mixed
        in by mix, which may be gliding. random is the processor's shared generator. */
    void process (float* left, float* right, int numSamples, const Settings& settings, LinearRamp& mix,
                  juce::Random& random) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const auto count = std::min (numSamples - done, scratchLength);
            auto* l = left + done;
            auto* r = right + done;

            // Left first at every sample: the two delays draw from the shared generator in this order.
            GrainDelay::processPair (delays[0], l, wetLeft.data(), delays[1], r, wetRight.data(), count,
                                     settings.delaySamples, settings.feedback, settings.grainRatio,
                                     settings.spraySamples, random);

            mix.glide ([] (float)
                       { return false; },
                       [&] (auto gmix)
                       {
                           for (int i = 0; i < count; ++i)
                           {
                               const auto m = gmix();
                               l[i] = dryWet (l[i], wetLeft[(size_t) i], m);
                               r[i] = dryWet (r[i], wetRight[(size_t) i], m);
                           }
                       });

            done += count;
        }
    }

private:
    static constexpr int scratchLength = 256;

    std::array<GrainDelay, 2> delays;
    std::array<float, scratchLength> wetLeft {}, wetRight {};
};
