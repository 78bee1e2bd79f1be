#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace signal_testing;
using namespace vexatone;

namespace
{
/** Runs a grain delay over a whole input with fixed settings. */
Signal runGrainDelay (GrainDelay& delay, const Signal& input, float delaySamples, float feedback, float ratio,
                      float spraySamples, juce::Random& random)
{
    Signal output;
    output.reserve (input.size());

    for (const auto x : input)
        output.push_back (delay.processSample (x, delaySamples, feedback, ratio, spraySamples, random));

    return output;
}
} // namespace

//==============================================================================
TEST (GrainDelay, MixAtZeroSkipsTheStageBitExactly)
{
    ProcessorRig rig;
    rig.source = [] (std::int64_t t, int)
    { juce::Random r (t); return r.nextFloat() - 0.5f; };
    rig.set (Slot::grainMix, 0.0f);
    rig.set (Slot::grainTime, 10.0f);
    rig.set (Slot::grainFeedback, 0.95f);
    rig.set (Slot::grainPitch, 12.0f);
    rig.set (Slot::grainSpray, 1.0f);
    rig.run (44100);

    EXPECT_EQ (rig.firstChange (0, rig.now()), rig.now());

    // The smallest step above the threshold brings the delayed grains in.
    rig.set (Slot::grainMix, 0.01f);
    const auto from = rig.now();
    rig.run (4410);
    EXPECT_LT (rig.firstChange (from, rig.now()), rig.now());
}

TEST (GrainDelay, WithoutFeedbackOrSprayGrainsReplayTheInputFromDelayPlusOneGrainEarlier)
{
    // Grains start half a grain apart and their Hann windows sum to one, so after the first
    // grain the wet signal is the input delayed by the delay time plus one grain length, plus the
    // one sample between a grain's start and its first read.
    struct Case
    {
        double sampleRate;
        float delaySamples;
        int grainLength;
    };

    const Case cases[] {
        { 44100.0, 441.0f, 2646 },      // 10 ms
        { 44100.0, 11025.0f, 2646 },    // 250 ms
        { 44100.0, 44100.0f, 2646 },    // 1 s
        { 192000.0, 192000.0f, 11520 }, // 1 s at 192 kHz, with grains of 60 ms there too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, delay " << c.delaySamples);
        GrainDelay delay;
        delay.prepare (c.sampleRate);
        ASSERT_EQ (delay.getGrainLength(), c.grainLength);

        juce::Random random (3);
        const auto lag = (int) c.delaySamples + c.grainLength + 1;
        const auto input = noise (lag + 4 * c.grainLength, 0.5f, 11);
        const auto wet = runGrainDelay (delay, input, c.delaySamples, 0.0f, 1.0f, 0.0f, random);

        for (size_t t = (size_t) c.grainLength; t < (size_t) lag; ++t)
            ASSERT_EQ (wet[t], 0.0f) << "at " << t;

        for (size_t t = (size_t) lag; t < wet.size(); ++t)
            ASSERT_NEAR (wet[t], input[t - (size_t) lag], 2.0e-6f) << "at " << t;
    }
}

TEST (GrainDelay, GrainsAreSixtyMillisecondsAndStartEveryHalfGrain)
{
    struct Case
    {
        double sampleRate;
        int grainLength;
    };

    const Case cases[] { { 44100.0, 2646 }, { 48000.0, 2880 }, { 96000.0, 5760 }, { 192000.0, 11520 }, { 4000.0, 256 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        GrainDelay delay;
        delay.prepare (c.sampleRate);
        EXPECT_EQ (delay.getGrainLength(), c.grainLength);

        // Each grain start draws one random number: the draws show when grains start.
        juce::Random random (5);
        std::vector<int> starts;

        for (int t = 0; t < 6 * c.grainLength; ++t)
        {
            const auto seedBefore = random.getSeed();
            delay.processSample (0.0f, 100.0f, 0.3f, 1.0f, 0.0f, random);

            if (random.getSeed() != seedBefore)
                starts.push_back (t);
        }

        ASSERT_EQ (starts.size(), 12u);
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ (starts[i], (int) i * (c.grainLength / 2));
    }
}

TEST (GrainDelay, GrainPitchShiftsTheReplay)
{
    // Grains half a grain apart read positions a quarter grain apart (ratio 0.5) or half a
    // grain apart (ratio 2): 1323 and 661.5 samples, whole cycles of 500 Hz and 1 kHz.
    struct Case
    {
        float semitones;
        double inputHz, expectedHz;
    };

    for (const auto& c : { Case { 12.0f, 500.0, 1000.0 }, Case { -12.0f, 1000.0, 500.0 } })
    {
        ProcessorRig rig;
        rig.set (Slot::grainMix, 1.0f);
        rig.set (Slot::grainFeedback, 0.0f);
        rig.set (Slot::grainSpray, 0.0f);
        rig.set (Slot::grainTime, 10.0f);
        rig.set (Slot::grainPitch, c.semitones);
        rig.source = [=] (std::int64_t t, int)
        { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * c.inputHz * (double) t / 44100.0); };
        rig.run (44100);

        EXPECT_NEAR (measureFrequency (rig.outputSignal (0), 44100.0, 8820, 44100), c.expectedHz, 0.5) << c.semitones;
    }
}

TEST (GrainDelay, ReadHeadsKeepTheirSpeedAnywhereInTheDelayLine)
{
    // On a ramp, the wet sample at a grain's start is the other grain at the middle of its life
    // (window 1, the new one at 0): its read position, delay + grain length behind its own start
    // plus half a grain at the grain ratio. That must hold as well late in the 2^19-sample line,
    // where a float position has only a sixteenth of a sample to spare.
    const auto ratio = std::pow (2.0f, -1.0f / 12.0f);
    const float delaySamples = 441.0f;
    const int grainLength = 2646, hop = 1323;

    GrainDelay delay;
    delay.prepare (44100.0);
    juce::Random random (1);

    for (int t = 0; t < 540000; ++t)
    {
        const auto wet = delay.processSample (rampValue (t), delaySamples, 0.0f, ratio, 0.0f, random);

        // Grains start at multiples of the hop; their first read is one sample later.
        if (t > 2 * grainLength + (int) delaySamples && t % hop == 1)
        {
            const auto otherStart = (double) (t - 1 - hop);
            const auto expected = otherStart - grainLength - delaySamples + (double) ratio * hop;
            ASSERT_NEAR ((double) wet / (double) rampStep, expected, 0.1) << "at " << t;
        }
    }
}

//==============================================================================
TEST (GrainDelay, StretchesGiveTheSampleBySampleOutput)
{
    // A run reads its grains ahead of writing the line; where a read would meet the run's own
    // writes (a short delay, spray forward, reading fast) it must fall back to the step. Both
    // delays of the pair draw from one generator, left first.
    struct Case
    {
        float ratio, delaySamples, spraySamples, feedback;
        int runLength;
    };

    // clang-format off
    const Case cases[] {
        { 1.0f,          2000.0f,    0.0f, 0.3f, 256 },
        { 1.4983071f,     300.0f, 2400.0f, 0.6f,  37 },
        { 2.0f,             1.0f, 2400.0f, 0.9f, 256 }, // heads run into the writer
        { 0.5f,            10.0f, 2400.0f, 0.5f, 100 },
        { 0.70710677f,    441.0f,  800.0f, 0.0f,   1 },
        { 3.0f,           500.0f,  100.0f, 0.4f, 256 }, // beyond the exact-position range
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", delay " << c.delaySamples << ", run " << c.runLength);

        // Two megabytes a line: on the heap.
        auto delays = std::make_unique<std::array<GrainDelay, 4>>();
        auto& [steppedLeft, steppedRight, runLeft, runRight] = *delays;

        for (auto& d : *delays)
            d.prepare (48000.0);

        juce::Random steppedRandom (7), runRandom (7);
        const auto numSamples = 48000;
        Signal left (numSamples), right (numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = std::sin ((float) i * 0.031f) * 0.5f;
            right[(size_t) i] = std::sin ((float) i * 0.017f) * 0.4f;
        }

        Signal steppedWetLeft, steppedWetRight;

        for (int i = 0; i < numSamples; ++i)
        {
            steppedWetLeft.push_back (steppedLeft.processSample (left[(size_t) i], c.delaySamples, c.feedback, c.ratio, c.spraySamples, steppedRandom));
            steppedWetRight.push_back (steppedRight.processSample (right[(size_t) i], c.delaySamples, c.feedback, c.ratio, c.spraySamples, steppedRandom));
        }

        Signal runWetLeft (numSamples), runWetRight (numSamples);

        for (int done = 0; done < numSamples; done += c.runLength)
        {
            const auto n = std::min (c.runLength, numSamples - done);
            GrainDelay::processPair (runLeft, left.data() + done, runWetLeft.data() + done, runRight, right.data() + done,
                                     runWetRight.data() + done, n, c.delaySamples, c.feedback, c.ratio, c.spraySamples, runRandom);
        }

        EXPECT_EQ (runWetLeft, steppedWetLeft);
        EXPECT_EQ (runWetRight, steppedWetRight);
    }
}

//==============================================================================
TEST (Panner, StaticPanIsConstantPowerWithUnityInTheCentre)
{
    struct Case
    {
        float pan;
        double left, right;
    };

    const auto sqrt2 = std::sqrt (2.0);
    const Case cases[] {
        { -1.0f, sqrt2, 0.0 },
        { 1.0f, 0.0, sqrt2 },
        { 0.0f, 1.0, 1.0 },
        { 0.5f, std::cos (3.0 * juce::MathConstants<double>::pi / 8.0) * sqrt2, std::sin (3.0 * juce::MathConstants<double>::pi / 8.0) * sqrt2 },
        { -0.5f, std::cos (juce::MathConstants<double>::pi / 8.0) * sqrt2, std::sin (juce::MathConstants<double>::pi / 8.0) * sqrt2 },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.source = [] (std::int64_t, int)
        { return 0.5f; };
        rig.set (Slot::pan, c.pan);
        rig.run (rig.blockSize);

        for (std::int64_t t = 0; t < rig.now(); ++t)
        {
            ASSERT_NEAR (rig.out (t, 0), 0.5 * c.left, 1.0e-6) << "pan " << c.pan;
            ASSERT_NEAR (rig.out (t, 1), 0.5 * c.right, 1.0e-6) << "pan " << c.pan;
        }
    }
}

TEST (Panner, AutoPanSweepsFullyLeftToRightAtItsRate)
{
    for (const auto rateHz : { 1.0f, 4.0f })
    {
        SCOPED_TRACE (testing::Message() << rateHz << " Hz");
        ProcessorRig rig;
        rig.source = [] (std::int64_t, int)
        { return 0.5f; };
        rig.set (Slot::autoPanDepth, 1.0f);
        rig.set (Slot::autoPanRate, rateHz);
        rig.run (44100);

        auto lowest = 1.0, highest = -1.0;

        for (std::int64_t t = 0; t < rig.now(); ++t)
        {
            const auto l = (double) rig.out (t, 0), r = (double) rig.out (t, 1);
            ASSERT_NEAR (l * l + r * r, 2.0 * 0.25, 1.0e-5) << "at " << t;

            // The position the two gains encode, against the LFO that advances before each sample.
            const auto position = std::atan2 (r, l) * 4.0 / juce::MathConstants<double>::pi - 1.0;
            const auto lfo = std::sin (juce::MathConstants<double>::twoPi * rateHz * (double) (t + 1) / 44100.0);
            ASSERT_NEAR (position, lfo, 0.01) << "at " << t;

            lowest = std::min (lowest, position);
            highest = std::max (highest, position);
        }

        EXPECT_NEAR (lowest, -1.0, 1.0e-3);
        EXPECT_NEAR (highest, 1.0, 1.0e-3);
    }
}

TEST (Panner, AutoPanKeepsItsExactRateWhateverTheRuns)
{
    // Half a minute at 48 kHz: the position the gains encode must follow the LFO at its exact
    // rate, with no phase drift building up from rounding (a running sum in float is several
    // thousandths of a turn off by then), and runs of other lengths must give the same output
    // to the bit.
    constexpr double sampleRate = 48000.0;
    constexpr std::int64_t length = (std::int64_t) (30 * sampleRate);
    constexpr int block = 480;

    for (const auto rateHz : { 0.2f, 1.5f, 9.0f })
    {
        SCOPED_TRACE (testing::Message() << rateHz << " Hz");
        const auto increment = (double) (rateHz / (float) sampleRate);
        std::vector<float> reference;

        for (const auto& runs : { std::vector<int> { block }, std::vector<int> { 1, 63, 64, 65, 287 }, std::vector<int> { 7, 473 } })
        {
            AutoPanner panner;
            panner.prepare (sampleRate);
            panner.jumpTo (0.0f);

            std::vector<float> left ((size_t) block), right ((size_t) block), output;
            output.reserve ((size_t) length * 2);

            for (std::int64_t start = 0; start < length; start += block)
            {
                panner.setBlockSettings (0.0f, 1.0f, rateHz, block);
                std::fill (left.begin(), left.end(), 1.0f);
                std::fill (right.begin(), right.end(), 1.0f);

                for (int done = 0, r = 0; done < block; ++r)
                {
                    const auto n = std::min (runs[(size_t) r % runs.size()], block - done);
                    panner.process (left.data() + done, right.data() + done, n);
                    done += n;
                }

                for (int i = 0; i < block; ++i)
                {
                    output.push_back (left[(size_t) i]);
                    output.push_back (right[(size_t) i]);
                }
            }

            if (! reference.empty())
            {
                EXPECT_TRUE (output == reference) << "runs of " << runs.size() << " lengths change the output";
                continue;
            }

            auto worst = 0.0;
            std::int64_t worstAt = 0;

            for (std::int64_t t = 0; t < length; ++t)
            {
                const auto l = (double) output[(size_t) (2 * t)], r = (double) output[(size_t) (2 * t + 1)];
                const auto position = std::atan2 (r, l) * 4.0 / juce::MathConstants<double>::pi - 1.0;
                const auto turns = std::fmod ((double) (t + 1) * increment, 1.0);
                const auto lfo = std::sin (juce::MathConstants<double>::twoPi * turns);

                // Within a hair of the centre the gains are exactly unity.
                const auto error = std::abs (lfo) < 1.01e-4 ? std::min (std::abs (position - lfo), std::abs (position)) : std::abs (position - lfo);

                if (error > worst)
                {
                    worst = error;
                    worstAt = t;
                }
            }

            EXPECT_LT (worst, 1.0e-5) << "at sample " << worstAt;
            reference = std::move (output);
        }
    }
}

TEST (Panner, WiderBuildsGiveTheSameBitsAsTheBuildForAnyX64)
{
    // Every path of the loop: the LFO around a held and a gliding position, a glide alone and a
    // held off-centre position, over runs of several lengths so anchors fall inside them.
    struct Settings
    {
        float pan, depth, rateHz;
    };

    const std::vector<Settings> blocks { { 0.0f, 0.8f, 3.0f }, { -0.6f, 0.8f, 3.0f }, { -0.6f, 0.5f, 7.5f }, { 0.9f, 0.0f, 7.5f }, { 0.9f, 0.0f, 7.5f }, { 0.2f, 1.0f, 0.3f } };
    constexpr int block = 700;

    expectEveryLevelGivesTheBaselineBits ([&] (CpuFeatures::Level level)
                                          {
                                              AutoPanner panner (level);
                                              panner.prepare (48000.0);
                                              juce::Random random (5);
                                              std::vector<float> output;

                                              for (const auto& settings : blocks)
                                              {
                                                  panner.setBlockSettings (settings.pan, settings.depth, settings.rateHz, 500);
                                                  std::vector<float> left (block), right (block);

                                                  for (int i = 0; i < block; ++i)
                                                  {
                                                      left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                                                      right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                                                  }

                                                  for (int done = 0, length = 1; done < block; done += length, length = length * 3 + 1)
                                                  {
                                                      length = std::min (length, block - done);
                                                      panner.process (left.data() + done, right.data() + done, length);
                                                  }

                                                  output.insert (output.end(), left.begin(), left.end());
                                                  output.insert (output.end(), right.begin(), right.end());
                                              }

                                              return output; });
}
