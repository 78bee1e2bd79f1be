#include "engine/PitchShifter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

PitchShifter::PitchShifter (CpuFeatures::Level level) : readLevel (level)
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
