#include "engine/PitchShifter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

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
    heads.readPos2 = heads.age2 = (float) (window / 2);
}

void PitchShifter::buildWindowTable() noexcept
{
    // Ages are always whole numbers below the window, so a table gives the exact window values.
    for (int a = 0; a < window; ++a)
        hannTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) window));
}
