#pragma once

#include <array>
#include <cstdint>

/**
    The power spectrum |X[k]|^2, k = 0 .. size/2 - 1, of a real frame of `size` samples.

    The frame is read as size/2 complex values (even samples as real parts, odd samples as
    imaginary parts), transformed by an iterative radix-2 FFT on separate real and imaginary
    arrays (so every butterfly loop past the first two stages vectorises), then one pass splits
    the even and odd halves apart. Tables are made by the constructor; transform() allocates
    nothing, takes no lock and always does the same work, so it suits the audio thread.
*/
class PowerSpectrum
{
public:
    static constexpr int order = 10;
    static constexpr int size = 1 << order;
    static constexpr int numBins = size / 2;

    PowerSpectrum();

    /** Reads size samples from frame and writes numBins powers to power. */
    void transform (const float* frame, float* power) noexcept;

private:
    static constexpr int halfSize = size / 2;

    std::array<std::uint16_t, halfSize> bitReversed {};

    // Stage twiddles e^(-2 pi i j / (2 h)) for j < h, stage after stage (h = 1, 2, 4 .. 256),
    // each stage's run contiguous, so the inner loop reads them in order.
    std::array<float, halfSize - 1> stageTwiddleRe {}, stageTwiddleIm {};

    // e^(-2 pi i k / size) for the split pass.
    std::array<float, numBins> splitTwiddleRe {}, splitTwiddleIm {};

    std::array<float, halfSize> re {}, im {};
};
