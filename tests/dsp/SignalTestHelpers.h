#pragma once

#include "common/ProcessorRig.h"
#include "engine/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

/** Signals and measurements shared by the glitch and DSP tests, and the rig they read. */
namespace signal_testing
{
using Signal = std::vector<float>;

//==============================================================================
/** Every instruction-set level a stage's loops are built for that this processor runs, the
    baseline first: the wider builds are compared against it. */
inline std::vector<CpuFeatures::Level> levelsThatRunHere()
{
    using Level = CpuFeatures::Level;
    std::vector<Level> levels { Level::anyX64 };

    if (CpuFeatures::best() != Level::anyX64)
        levels.push_back (Level::avx);

    if (CpuFeatures::best() == Level::avx512)
        levels.push_back (Level::avx512);

    return levels;
}

/** The test pattern for a stage with wider builds: run (level) makes the stage at a level,
    runs it and returns what it gave; every level that runs here must give the baseline's bits. */
template <typename Run>
void expectEveryLevelGivesTheBaselineBits (Run run)
{
    const auto levels = levelsThatRunHere();

    if (levels.size() == 1)
        GTEST_SKIP() << "this processor has no wider instruction set";

    const std::vector<float> baseline = run (levels.front());
    ASSERT_FALSE (baseline.empty());

    for (size_t l = 1; l < levels.size(); ++l)
    {
        const std::vector<float> output = run (levels[l]);
        ASSERT_EQ (output.size(), baseline.size()) << "level " << (int) levels[l];

        for (size_t i = 0; i < output.size(); ++i)
        {
            std::uint32_t a, b;
            std::memcpy (&a, &baseline[i], sizeof (a));
            std::memcpy (&b, &output[i], sizeof (b));
            ASSERT_EQ (a, b) << "level " << (int) levels[l] << ", at " << i << ": " << baseline[i] << " and " << output[i];
        }
    }
}

//==============================================================================
using testing_support::rampIndex;
using testing_support::rampStep;
using testing_support::rampValue;

inline Signal sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    Signal s ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate);

    return s;
}

inline Signal noise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    Signal s ((size_t) numSamples);

    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return s;
}

inline double rms (const Signal& s, size_t start, size_t end)
{
    double sum = 0.0;

    for (auto i = start; i < end; ++i)
        sum += (double) s[i] * (double) s[i];

    return std::sqrt (sum / (double) (end - start));
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Frequency from the rising zero crossings in [start, end), interpolated between samples. */
inline double measureFrequency (const Signal& s, double sampleRate, size_t start, size_t end)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (auto i = start + 1; i < end; ++i)
    {
        const auto a = (double) s[i - 1];
        const auto b = (double) s[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto t = (double) (i - 1) + a / (a - b);

            if (crossings == 0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

/** The tests' one processor rig; its kept-history mode is what these tests read. */
using testing_support::ProcessorRig;
} // namespace signal_testing
