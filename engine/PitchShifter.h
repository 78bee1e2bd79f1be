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
    // Room for the 40 ms window up to 192 kHz (7680 samples), with the line twice the window.
    static constexpr int bufferSize = 16384;
    static constexpr int bufferMask = bufferSize - 1;
    static constexpr int maxWindow = 8192;

    PitchShifter();

    /** Window of 40 ms at the rate (256..8192 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    /** Clears the line and puts the heads back to their start positions. */
    void reset() noexcept;

    float processSample (float x, float ratio) noexcept
    {
        std::array<float, 1> sample { x };
        stepTogether<1> ({ this }, heads, sample, ratio);
        return sample[0];
    }

    /** Both channels of a stereo pair over a run, in place. Shifters prepared and reset
        together have heads that move alike, so the head arithmetic is done once for both. */
    static void processPair (PitchShifter& left, float* leftData, PitchShifter& right, float* rightData,
                             int numSamples, float ratio) noexcept
    {
        if (left.heads == right.heads && left.window == right.window)
        {
            auto h = left.heads;

            for (int i = 0; i < numSamples; ++i)
            {
                std::array<float, 2> frame { leftData[i], rightData[i] };
                stepTogether<2> ({ &left, &right }, h, frame, ratio);
                leftData[i] = frame[0];
                rightData[i] = frame[1];
            }

            left.heads = right.heads = h;
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            leftData[i] = left.processSample (leftData[i], ratio);
            rightData[i] = right.processSample (rightData[i], ratio);
        }
    }

    int getWindow() const noexcept { return window; }

private:
    struct Heads
    {
        int writeIndex = 0;
        float readPos1 = 0.0f, age1 = 0.0f;
        float readPos2 = 512.0f, age2 = 512.0f;

        bool operator== (const Heads& other) const noexcept
        {
            return writeIndex == other.writeIndex && readPos1 == other.readPos1 && age1 == other.age1
                   && readPos2 == other.readPos2 && age2 == other.age2;
        }
    };

    /** One sample of N shifters whose heads are h (so whose windows are the same too). */
    template <std::size_t N>
    static void stepTogether (const std::array<PitchShifter*, N>& shifters, Heads& h,
                              std::array<float, N>& samples, float ratio) noexcept
    {
        const auto& first = *shifters[0];
        std::array<float, N> out {};

        for (std::size_t c = 0; c < N; ++c)
            shifters[c]->buffer[(std::size_t) h.writeIndex] = samples[c];

        auto runHead = [&] (float& position, float& age)
        {
            const auto i = (int) position;
            const auto frac = position - (float) i;
            const auto i0 = (std::size_t) (i & bufferMask);
            const auto i1 = (std::size_t) ((i + 1) & bufferMask);
            const auto gain = first.hannTable[(std::size_t) age];

            for (std::size_t c = 0; c < N; ++c)
            {
                const auto& line = shifters[c]->buffer;
                out[c] += gain * (line[i0] + frac * (line[i1] - line[i0]));
            }

            age += 1.0f;
            position += ratio;

            if (position >= (float) bufferSize)
                position -= (float) bufferSize;
            if (position < 0.0f)
                position += (float) bufferSize;

            if ((int) age >= first.window)
            {
                age = 0.0f;
                position = (float) ((h.writeIndex - first.window) & bufferMask);
            }
        };

        runHead (h.readPos1, h.age1);
        runHead (h.readPos2, h.age2);

        h.writeIndex = (h.writeIndex + 1) & bufferMask;
        samples = out;
    }

    void buildWindowTable() noexcept;

    std::array<float, bufferSize> buffer {};
    Heads heads;
    int window = 1024;

    /** The Hann gain for every whole age of the current window, computed once per prepare. */
    std::array<float, maxWindow> hannTable {};
};
