/*
 * Compares PowerSpectrum with a reference, bin by bin. The same samples go through it and through
 * JUCE's real-only transform, and the squared magnitudes of the second must match the first within
 * a tolerance tied to the frame's loudest bin.
 */
#include "engine/PowerSpectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

TEST (PowerSpectrum, EqualsTheSquaredMagnitudesOfAFullTransform)
{
    // Noise, a constant, the highest frequency the frame holds (which lands on no bin we keep),
    // and a tone between two bins: each against JUCE's full 1024-point transform.
    constexpr int n = PowerSpectrum::size;
    juce::Random random (11);

    const std::vector<std::pair<const char*, std::function<float (int)>>> frames {
        { "noise", [&random] (int)
          { return random.nextFloat() * 2.0f - 1.0f; } },
        { "constant", [] (int)
          { return 0.25f; } },
        { "alternating", [] (int i)
          { return (i & 1) != 0 ? -0.5f : 0.5f; } },
        { "tone at bin 100.5", [] (int i)
          { return (float) std::sin (juce::MathConstants<double>::twoPi * 100.5 * i / n); } },
    };

    PowerSpectrum spectrum;

    for (const auto& [name, sample] : frames)
    {
        // JUCE's transform works in place and needs 2 * n floats: n samples go in at the front,
        // and bin k comes back at 2 * k and 2 * k + 1.
        std::vector<float> frame ((size_t) n), reference ((size_t) (2 * n), 0.0f);

        for (int i = 0; i < n; ++i)
            frame[(size_t) i] = reference[(size_t) i] = sample (i);

        std::vector<float> power ((size_t) PowerSpectrum::numBins);
        spectrum.transform (frame.data(), power.data());
        juce::dsp::FFT (PowerSpectrum::order).performRealOnlyForwardTransform (reference.data());

        auto loudest = 0.0f;

        for (int k = 0; k < PowerSpectrum::numBins; ++k)
            loudest = std::max (loudest, reference[(size_t) (2 * k)] * reference[(size_t) (2 * k)] + reference[(size_t) (2 * k + 1)] * reference[(size_t) (2 * k + 1)]);

        for (int k = 0; k < PowerSpectrum::numBins; ++k)
        {
            const auto re = reference[(size_t) (2 * k)], im = reference[(size_t) (2 * k + 1)];
            // The constant frame sums to 0.25 * 1024 = 256 in bin 0, so loudest is 65536 and a bin
            // may be off by about 0.66. The alternating frame leaves almost nothing in the kept
            // bins, so there the fixed 1.0e-6f decides.
            ASSERT_NEAR (power[(size_t) k], re * re + im * im, 1.0e-5f * loudest + 1.0e-6f) << name << ", bin " << k;
        }
    }
}
