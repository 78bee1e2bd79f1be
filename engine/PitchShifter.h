#pragma once

#include <array>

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

    float processSample (float x, float ratio) noexcept;

    int getWindow() const noexcept { return window; }

private:
    void buildWindowTable() noexcept;

    std::array<float, bufferSize> buffer {};
    int writeIndex = 0;
    float readPos1 = 0.0f, readPos2 = 512.0f;
    float age1 = 0.0f, age2 = 512.0f;
    int window = 1024;

    /** The Hann gain for every whole age of the current window, computed once per prepare. */
    std::array<float, maxWindow> hannTable {};
};
