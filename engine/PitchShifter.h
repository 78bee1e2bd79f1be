#pragma once

#include <array>
#include <cstddef>

/**
    Delay-line pitch shifter with two read heads half a window apart. Each head drifts through
    the line at the pitch ratio and jumps back one window behind the writer when its window ends;
    the two Hann windows sum to one, so the crossfades are seamless.
*/
class PitchShifter
{
public:
    static constexpr int bufferSize = 8192;
    static constexpr int bufferMask = bufferSize - 1;
    static constexpr int maxWindow = 4096;

    PitchShifter();

    /** Window of 40 ms at the rate (256..4096 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    /** Clears the line and puts the heads back to their start positions. */
    void reset() noexcept;

    float processSample (float x, float ratio) noexcept
    {
        return step (heads, x, ratio);
    }

    /** Both channels of a stereo pair in one loop (their heads move alike), so the two
        shifters' work interleaves. */
    static void processPair (PitchShifter& left, float* leftData, PitchShifter& right, float* rightData,
                             int numSamples, float ratio) noexcept
    {
        auto hl = left.heads, hr = right.heads;

        for (int i = 0; i < numSamples; ++i)
        {
            leftData[i] = left.step (hl, leftData[i], ratio);
            rightData[i] = right.step (hr, rightData[i], ratio);
        }

        left.heads = hl;
        right.heads = hr;
    }

    int getWindow() const noexcept { return window; }

private:
    struct Heads
    {
        int writeIndex = 0;
        float readPos1 = 0.0f, age1 = 0.0f;
        float readPos2 = 512.0f, age2 = 512.0f;
    };

    float step (Heads& h, float x, float ratio) noexcept
    {
        buffer[(std::size_t) h.writeIndex] = x;
        auto out = 0.0f;

        auto runHead = [&] (float& position, float& age)
        {
            const auto i = (int) position;
            const auto frac = position - (float) i;
            const auto b0 = buffer[(std::size_t) (i & bufferMask)];
            const auto b1 = buffer[(std::size_t) ((i + 1) & bufferMask)];
            out += hannTable[(std::size_t) age] * (b0 + frac * (b1 - b0));

            age += 1.0f;
            position += ratio;

            if (position >= (float) bufferSize)
                position -= (float) bufferSize;
            if (position < 0.0f)
                position += (float) bufferSize;

            if ((int) age >= window)
            {
                age = 0.0f;
                position = (float) ((h.writeIndex - window) & bufferMask);
            }
        };

        runHead (h.readPos1, h.age1);
        runHead (h.readPos2, h.age2);

        h.writeIndex = (h.writeIndex + 1) & bufferMask;
        return out;
    }

    void buildWindowTable() noexcept;

    std::array<float, bufferSize> buffer {};
    Heads heads;
    int window = 1024;

    /** The Hann gain for every whole age of the current window, computed once per prepare. */
    std::array<float, maxWindow> hannTable {};
};
