#include "engine/PitchShifter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#if VEXATONE_WIDER_BUILDS
#include <immintrin.h>
#endif

PitchShifter::PitchShifter()
{
    buildWindowTable();
}

void PitchShifter::prepare (double sampleRate) noexcept
{
    window = std::clamp ((int) (sampleRate * 0.04), 256, maxWindow);
    buildWindowTable();
    reset();
}

void PitchShifter::reset() noexcept
{
    buffer.fill (0.0f);
    heads = {};

    // The second head starts half a window into its own; both start level with the writer, not
    // behind it, so their first windows go sample by sample.
    auto& second = heads.head[1];
    second.origin = second.originAge = second.age = window / 2;
}

void PitchShifter::moveOrigin (Head& head, float ratio) noexcept
{
    const auto offset = head.originFraction + (float) (head.age - head.originAge) * ratio;
    const auto steps = (int) offset;
    head.origin = (head.origin + steps) & bufferMask;
    head.originFraction = offset - (float) steps;
    head.originAge = head.age;
}

void PitchShifter::write (int writeIndex, const float* samples, int count) noexcept
{
    const auto untilEnd = std::min (count, bufferSize - writeIndex);
    std::copy (samples, samples + untilEnd, buffer.begin() + writeIndex);
    std::copy (samples + untilEnd, samples + count, buffer.begin());

    if (writeIndex == 0 || untilEnd < count)
        buffer[bufferSize] = buffer[0];
}

void PitchShifter::buildWindowTable() noexcept
{
    // Ages are always whole numbers below the window, so a table gives the exact window values.
    for (int a = 0; a < window; ++a)
        hannTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) window));
}

namespace
{
#if VEXATONE_WIDER_BUILDS
[[gnu::target ("avx512f,avx512vl")]] void addReadsEightAtATime (const float* const* lines, float* const* outs, int numChannels,
                                                                const int* index, const float* weightAt,
                                                                const float* weightAfter, int length) noexcept
{
    // One read the scalar way, for a segment that wraps and for the tail.
    auto addRead = [&] (int k)
    {
        for (int c = 0; c < numChannels; ++c)
            outs[c][k] += weightAt[k] * lines[c][index[k]] + weightAfter[k] * lines[c][index[k] + 1];
    };

    const auto one = _mm256_set1_epi32 (1);
    int i = 0;

    for (; i + 8 <= length; i += 8)
    {
        const auto first = index[i];
        const auto spread = index[i + 7] - first;

        // Unsigned: a segment that wraps round the line's end goes one by one.
        if ((unsigned) spread > 14u || first + 16 > PitchShifter::bufferSize + 1)
        {
            for (int k = i; k < i + 8; ++k)
                addRead (k);

            continue;
        }

        const auto steps = _mm256_sub_epi32 (_mm256_loadu_si256 ((const __m256i*) (index + i)), _mm256_set1_epi32 (first));
        const auto nextSteps = _mm256_add_epi32 (steps, one);
        const auto at = _mm256_loadu_ps (weightAt + i);
        const auto after = _mm256_loadu_ps (weightAfter + i);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto low = _mm256_loadu_ps (lines[c] + first);
            const auto high = _mm256_loadu_ps (lines[c] + first + 8);
            const auto s0 = _mm256_permutex2var_ps (low, steps, high);
            const auto s1 = _mm256_permutex2var_ps (low, nextSteps, high);
            const auto read = _mm256_add_ps (_mm256_mul_ps (at, s0), _mm256_mul_ps (after, s1));
            _mm256_storeu_ps (outs[c] + i, _mm256_add_ps (_mm256_loadu_ps (outs[c] + i), read));
        }
    }

    for (; i < length; ++i)
        addRead (i);
}
#endif
} // namespace

void PitchShifter::addReadsAvx512 (const float* const* lines, float* const* outs, int numChannels, const int* index,
                                   const float* weightAt, const float* weightAfter, int length) noexcept
{
#if VEXATONE_WIDER_BUILDS
    addReadsEightAtATime (lines, outs, numChannels, index, weightAt, weightAfter, length);
#else
    juce::ignoreUnused (lines, outs, numChannels, index, weightAt, weightAfter, length);
#endif
}
