#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace signal_testing;
using namespace vexatone;

//==============================================================================
TEST (BitCrusher, AtOrBelowTheThresholdIsBitExact)
{
    const auto input = noise (4096, 1.0f, 7);

    for (const auto crush : { 0.0f, 0.0005f, 0.001f })
    {
        BitCrusher crusher;
        crusher.setCrush (crush);

        for (const auto x : input)
            ASSERT_EQ (crusher.processSample (x), x) << "crush " << crush;
    }

    // Just above the threshold the step is 2^-15.98: tiny values vanish.
    BitCrusher crusher;
    crusher.setCrush (0.0011f);
    EXPECT_EQ (crusher.processSample (1.0e-6f), 0.0f);
}

TEST (BitCrusher, QuantisesToTwoToTheSixteenMinusFourteenAndAHalfCrushSteps)
{
    const auto step1 = std::pow (2.0, -1.5); // crush 1: 2^1.5 steps per unit

    struct Case
    {
        float crush, x;
        double expected;
    };

    const Case cases[] {
        { 1.0f, 0.3f, step1 }, // 0.3 * 2^1.5 = 0.85 rounds to 1
        { 1.0f, -0.3f, -step1 },
        { 1.0f, 0.1f, 0.0 },                          // 0.28 rounds to 0
        { 1.0f, 0.6f, 2.0 * step1 },                  // 1.70 rounds to 2
        { 1.0f, 1.0f, 3.0 * step1 },                  // 2.83 rounds to 3
        { 0.5f, 0.3f, 129.0 / std::pow (2.0, 8.75) }, // 0.3 * 430.5 = 129.15
    };

    for (const auto& c : cases)
    {
        BitCrusher crusher;
        crusher.setCrush (c.crush);
        EXPECT_NEAR (crusher.processSample (c.x), c.expected, 1.0e-6) << "crush " << c.crush << ", x " << c.x;
    }
}

TEST (BitCrusher, RunsInEveryBuildGiveWhatEachSampleGives)
{
    // Halves of a step (which round away from zero), values whole already, the float limits,
    // signed zeros and tiny values, among noise; runs of several lengths, so the vector loops
    // meet their remainders.
    std::vector<float> input { 0.5f, -0.5f, 1.5f, -2.5f, 8388608.0f, -8388609.0f, 3.0e38f, -3.0e38f, 0.0f, -0.0f, 1.0e-30f, -0.3f };
    const auto rest = noise (3000, 1.0f, 11);
    input.insert (input.end(), rest.begin(), rest.end());

    for (const auto crush : { 0.0011f, 0.37f, 1.0f })
    {
        for (const auto level : levelsThatRunHere())
        {
            SCOPED_TRACE (testing::Message() << "crush " << crush << ", level " << (int) level);
            BitCrusher crusher (level);
            crusher.setCrush (crush);

            auto left = input, right = input;
            std::reverse (right.begin(), right.end());

            for (int done = 0, length = 1; done < (int) input.size(); done += length, length = length * 3 + 1)
            {
                length = std::min (length, (int) input.size() - done);
                crusher.process (left.data() + done, right.data() + done, length);
            }

            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_EQ (std::signbit (left[i]), std::signbit (crusher.processSample (input[i]))) << "at " << input[i];
                ASSERT_EQ (left[i], crusher.processSample (input[i])) << "at " << input[i];
                ASSERT_EQ (right[i], crusher.processSample (input[input.size() - 1 - i])) << "at " << input[input.size() - 1 - i];
            }
        }
    }
}

TEST (BitCrusher, CrushParameterReachesTheSignal)
{
    ProcessorRig rig;
    rig.source = [] (std::int64_t t, int)
    { return (t & 1) != 0 ? 0.3f : -0.6f; };
    rig.set (Slot::crush, 1.0f);
    rig.run (rig.blockSize);

    for (std::int64_t t = 0; t < rig.now(); ++t)
        ASSERT_NEAR (rig.out (t), (t & 1) != 0 ? std::pow (2.0, -1.5) : -2.0 * std::pow (2.0, -1.5), 1.0e-6);
}

//==============================================================================
TEST (PitchShifter, WithinAFifthOfASemitoneOfZeroTheSignalIsUntouched)
{
    for (const auto semitones : { 0.0f, 0.04f, -0.04f })
    {
        ProcessorRig rig;
        rig.source = [] (std::int64_t t, int)
        { return 0.5f * std::sin (0.013f * (float) t) + 0.1f * std::sin (0.31f * (float) t); };
        rig.set (Slot::pitch, semitones);
        rig.run (8 * rig.blockSize);

        EXPECT_EQ (rig.firstChange (0, rig.now()), rig.now()) << "pitch " << semitones;
    }
}

TEST (PitchShifter, TwelveSemitonesMoveASineByAnOctave)
{
    // 500 Hz: a 40 ms window holds 20 whole cycles, so the head jumps keep the phase.
    struct Case
    {
        double sampleRate;
        float ratio;
        double expectedHz;
    };

    const Case cases[] {
        { 44100.0, 2.0f, 1000.0 },
        { 44100.0, 0.5f, 250.0 },
        { 48000.0, 2.0f, 1000.0 },
        { 48000.0, 0.5f, 250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, ratio " << c.ratio);
        PitchShifter shifter;
        shifter.prepare (c.sampleRate);

        const auto input = sine (500.0, c.sampleRate, (int) c.sampleRate);
        Signal output;
        for (const auto x : input)
            output.push_back (shifter.processSample (x, c.ratio));

        const auto settled = (size_t) (0.1 * c.sampleRate);
        EXPECT_NEAR (measureFrequency (output, c.sampleRate, settled, output.size()), c.expectedHz, 0.5);

        // The two windows sum to one: the level stays that of the input.
        EXPECT_NEAR (rms (output, settled, output.size()), std::sqrt (0.5), 0.02);
    }
}

TEST (PitchShifter, PitchParameterShiftsTheProcessorOutput)
{
    for (const auto& [semitones, expectedHz] : { std::pair { 12.0f, 1000.0 }, std::pair { -12.0f, 250.0 } })
    {
        ProcessorRig rig;
        rig.source = [] (std::int64_t t, int)
        { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * (double) t / 44100.0); };
        rig.set (Slot::pitch, semitones);
        rig.run (44100);

        EXPECT_NEAR (measureFrequency (rig.outputSignal (0), 44100.0, 4410, 44100), expectedHz, 0.5) << "pitch " << semitones;
        EXPECT_NEAR (measureFrequency (rig.outputSignal (1), 44100.0, 4410, 44100), expectedHz, 0.5) << "pitch " << semitones;
    }
}

TEST (PitchShifter, WindowIsFortyMillisecondsUpTo192kHzAndAtLeast256)
{
    struct Case
    {
        double sampleRate;
        int window;
    };

    const Case cases[] {
        { 44100.0, 1764 },
        { 48000.0, 1920 },
        { 96000.0, 3840 },
        { 192000.0, 7680 },
        { 8000.0, 320 },
        { 6400.0, 256 },
        { 4000.0, 256 },
    };

    for (const auto& c : cases)
    {
        PitchShifter shifter;
        shifter.prepare (c.sampleRate);
        EXPECT_EQ (shifter.getWindow(), c.window) << c.sampleRate << " Hz";

        // Heard on a ramp an octave up: each head restarts one window behind the sample just
        // written, so it first reads one window and one sample behind the next, and catches the
        // writer up over one window. The crossfaded output lags the input by half a window and
        // one sample on average.
        const auto settle = 8 * c.window;
        const auto span = 16 * (c.window / 2);
        double lagSum = 0.0;

        for (int t = 0; t < settle + span; ++t)
        {
            const auto y = shifter.processSample (rampValue (t), 2.0f);

            if (t >= settle)
                lagSum += (double) t - (double) y / (double) rampStep;
        }

        EXPECT_NEAR (lagSum / span, c.window / 2 + 1, 0.1) << c.sampleRate << " Hz";
    }
}

TEST (PitchShifter, RunsOfAnyLengthGiveWhatSampleBySampleGives)
{
    // A pair works a run by writing it into the lines before reading them; a read that met one
    // of the run's later samples would tell the two apart. The ratio changes between runs,
    // crosses 2 (where a head would overtake the writer) and comes back, and nearly stops a head
    // (which then lags by up to two windows: at 8192 samples, the whole line; runs of 250 let
    // such a lag fall early in a run).
    struct Case
    {
        double sampleRate;
        int runLength;
    };

    const Case cases[] { { 48000.0, 1 }, { 48000.0, 7 }, { 48000.0, 256 }, { 44100.0, 1000 }, { 192000.0, 256 }, { 192000.0, 777 }, { 6400.0, 300 }, { 240000.0, 250 } };
    const float ratios[] { 1.4983f, 0.5f, 2.0f, 3.0f, 0.01f, 0.01f, 0.01f, 0.7f, 1.0f, 1.999f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, runs of " << c.runLength);
        auto pair = std::make_unique<std::array<PitchShifter, 2>>();
        auto single = std::make_unique<std::array<PitchShifter, 2>>();

        for (auto* shifters : { pair.get(), single.get() })
            for (auto& s : *shifters)
                s.prepare (c.sampleRate);

        const auto total = 10 * (*pair)[0].getWindow() + 3 * c.runLength;
        std::vector<float> left ((size_t) total), right ((size_t) total);

        for (int t = 0; t < total; ++t)
        {
            left[(size_t) t] = std::sin (0.05f * (float) t) + 0.3f * std::sin (2.1f * (float) t);
            right[(size_t) t] = std::cos (0.031f * (float) t);
        }

        auto expectedLeft = left, expectedRight = right;
        int run = 0;

        for (int start = 0; start < total; start += c.runLength, ++run)
        {
            const auto count = std::min (c.runLength, total - start);
            const auto ratio = ratios[(size_t) (start / (*pair)[0].getWindow()) % std::size (ratios)];
            PitchShifter::processPair ((*pair)[0], left.data() + start, (*pair)[1], right.data() + start, count, ratio);

            for (int t = start; t < start + count; ++t)
            {
                expectedLeft[(size_t) t] = (*single)[0].processSample (expectedLeft[(size_t) t], ratio);
                expectedRight[(size_t) t] = (*single)[1].processSample (expectedRight[(size_t) t], ratio);
            }
        }

        for (int t = 0; t < total; ++t)
        {
            ASSERT_EQ (left[(size_t) t], expectedLeft[(size_t) t]) << "sample " << t;
            ASSERT_EQ (right[(size_t) t], expectedRight[(size_t) t]) << "sample " << t;
        }
    }
}
