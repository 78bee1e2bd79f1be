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
    writeIndex = 0;
    readPos1 = 0.0f;
    age1 = 0.0f;
    readPos2 = age2 = (float) (window / 2);
}

void PitchShifter::buildWindowTable() noexcept
{
    // Ages are always whole numbers below the window, so a table gives the exact window values.
    for (int a = 0; a < window; ++a)
        hannTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) window));
}

float PitchShifter::processSample (float x, float ratio) noexcept
{
    buffer[(size_t) writeIndex] = x;

    auto out = 0.0f;

    auto runHead = [&] (float& position, float& age)
    {
        const auto i = (int) position;
        const auto frac = position - (float) i;
        const auto b0 = buffer[(size_t) (i & bufferMask)];
        const auto b1 = buffer[(size_t) ((i + 1) & bufferMask)];
        out += hannTable[(size_t) age] * (b0 + frac * (b1 - b0));

        age += 1.0f;
        position += ratio;

        if (position >= (float) bufferSize)
            position -= (float) bufferSize;
        if (position < 0.0f)
            position += (float) bufferSize;

        if ((int) age >= window)
        {
            age = 0.0f;
            position = (float) ((writeIndex - window) & bufferMask);
        }
    };

    runHead (readPos1, age1);
    runHead (readPos2, age2);

    writeIndex = (writeIndex + 1) & bufferMask;
    return out;
}
