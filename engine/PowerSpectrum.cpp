#include "engine/PowerSpectrum.h"

#include <cmath>

namespace
{
/** One group of butterflies: a and b are the group's two halves, w the stage's twiddles. The
    six runs never overlap, which the restrict qualifiers tell the compiler, so it vectorises. */
void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                  const float* __restrict wr, const float* __restrict wi, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const auto tr = wr[j] * br[j] - wi[j] * bi[j];
        const auto ti = wr[j] * bi[j] + wi[j] * br[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

/** X[k] = E[k] + W^k O[k], where E and O, the transforms of the even and odd samples, are
    (Z[k] + conj Z[M-k]) / 2 and -i (Z[k] - conj Z[M-k]) / 2, with Z[M] = Z[0]; writes |X[k]|^2. */
void splitIntoPowers (const float* __restrict zr, const float* __restrict zi, const float* __restrict wr,
                      const float* __restrict wi, float* __restrict power) noexcept
{
    constexpr int halfSize = PowerSpectrum::numBins;

    auto splitOne = [&] (int k, int mirror)
    {
        const auto zkRe = zr[k], zkIm = zi[k];
        const auto zmRe = zr[mirror], zmIm = -zi[mirror];
        const auto evenRe = 0.5f * (zkRe + zmRe), evenIm = 0.5f * (zkIm + zmIm);
        const auto oddRe = 0.5f * (zkIm - zmIm), oddIm = -0.5f * (zkRe - zmRe);
        const auto xRe = evenRe + wr[k] * oddRe - wi[k] * oddIm;
        const auto xIm = evenIm + wr[k] * oddIm + wi[k] * oddRe;
        power[k] = xRe * xRe + xIm * xIm;
    };

    splitOne (0, 0);

    for (int k = 1; k < halfSize; ++k)
        splitOne (k, halfSize - k);
}
} // namespace

PowerSpectrum::PowerSpectrum()
{
    constexpr auto twoPi = 6.283185307179586476925;

    for (int n = 0; n < halfSize; ++n)
    {
        int reversed = 0;

        for (int bit = 0; bit < order - 1; ++bit)
            reversed |= ((n >> bit) & 1) << (order - 2 - bit);

        bitReversed[(size_t) n] = (std::uint16_t) reversed;
    }

    for (int h = 1; h < halfSize; h *= 2)
    {
        for (int j = 0; j < h; ++j)
        {
            const auto angle = -twoPi * (double) j / (double) (2 * h);
            stageTwiddleRe[(size_t) (h - 1 + j)] = (float) std::cos (angle);
            stageTwiddleIm[(size_t) (h - 1 + j)] = (float) std::sin (angle);
        }
    }

    for (int k = 0; k < numBins; ++k)
    {
        const auto angle = -twoPi * (double) k / (double) size;
        splitTwiddleRe[(size_t) k] = (float) std::cos (angle);
        splitTwiddleIm[(size_t) k] = (float) std::sin (angle);
    }
}

void PowerSpectrum::transform (const float* frame, float* __restrict power) noexcept
{
    // z[n] = x[2n] + i x[2n+1], in bit-reversed order for the in-place transform.
    for (int n = 0; n < halfSize; ++n)
    {
        const auto to = (size_t) bitReversed[(size_t) n];
        re[to] = frame[2 * n];
        im[to] = frame[2 * n + 1];
    }

    auto* zr = re.data();
    auto* zi = im.data();

    for (int h = 1; h < halfSize; h *= 2)
    {
        const auto* wr = stageTwiddleRe.data() + (h - 1);
        const auto* wi = stageTwiddleIm.data() + (h - 1);

        for (int group = 0; group < halfSize; group += 2 * h)
            butterflies (zr + group, zi + group, zr + group + h, zi + group + h, wr, wi, h);
    }

    splitIntoPowers (zr, zi, splitTwiddleRe.data(), splitTwiddleIm.data(), power);
}
