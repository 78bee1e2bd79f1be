#pragma once

#include "engine/CpuFeatures.h"
#include "engine/FastMath.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

/** Constant-power panner with an optional sine LFO (auto-pan); a new pan position glides. */
class AutoPanner
{
public:
    /** The panning loops run in the build for level, which must run here; each build gives the
        same samples. */
    explicit AutoPanner (CpuFeatures::Level level = CpuFeatures::best()) noexcept : loopLevel (level) {}

    /** Takes the rate the LFO turns at, then reset. */
    void prepare (double sampleRate) noexcept;

    /** The LFO's phase back to 0. */
    void reset() noexcept { setAnchor (0.0); }

    /** The position straight to a pan, without a glide (the first block after prepare). */
    void jumpTo (float pan) noexcept;

    /** Per block: static pan -1..1 (reached over glideSamples), LFO depth 0..1 and rate in Hz. */
    void setBlockSettings (float pan, float depth, float lfoRateHz, int glideSamples) noexcept;

    /** A run of stereo samples in place, in the build for the level the panner was made with. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The LFO's phase, 0..1, after the last sample processed. */
    float getPhase() const noexcept { return phaseAfter (sinceAnchor); }

private:
    static constexpr int anchorSpacing = 64;

    /** process() itself, inlined into each build of it (see cpuBuilds::run). */
    [[gnu::always_inline]] inline void processRun (float* left, float* right, int numSamples) noexcept;

    /** The phase k samples after the anchor, wrapped into 0..1 without a branch (the increment
        is kept in 0..1, so the sum is never negative). */
    float phaseAfter (int k) const noexcept
    {
        const auto t = anchorPhase + (float) k * panIncrement;
        return t - (float) (int) t;
    }

    /** The anchor's sine and cosine, for the samples up to the next anchor. */
    void setAnchor (double phase) noexcept
    {
        anchorTurns = phase;
        anchorPhase = (float) phase;
        sinceAnchor = 0;
        vexatone::fastMath::sinCosOfTurnsInRange (anchorPhase, anchorSine, anchorCosine);
    }

    void advanceAnchor (int count) noexcept
    {
        sinceAnchor += count;

        // Anchors step in double, so float rounding never builds up into a drift of the rate.
        if (sinceAnchor == anchorSpacing)
        {
            const auto next = anchorTurns + anchorSpacing * (double) panIncrement;
            setAnchor (next - std::floor (next));
        }
    }

    /** The sine and cosine of k increments for every k up to the next anchor. */
    void tabulateSteps() noexcept;

    /** The LFO around a position per sample; the LFO advances before each sample. The LFO k
        samples past the anchor is sin (a + k d) = sin a cos kd + cos a sin kd, two products
        instead of a polynomial per sample. */
    template <typename PositionAt>
    [[gnu::always_inline]] void panWithLfo (float* l, float* r, int count, PositionAt positionAt) const noexcept
    {
        const auto sineDepth = anchorSine * panDepth, cosineDepth = anchorCosine * panDepth;
        const auto* cosines = stepCosines.data() + sinceAnchor + 1;
        const auto* sines = stepSines.data() + sinceAnchor + 1;

        for (int i = 0; i < count; ++i)
        {
            const auto p = std::min (std::max (sineDepth * cosines[i] + cosineDepth * sines[i] + positionAt (i), -1.0f), 1.0f);
            float gainLeft, gainRight;
            gainsFor (p, gainLeft, gainRight);
            l[i] *= gainLeft;
            r[i] *= gainRight;
        }
    }

    /** A glide without the LFO. */
    [[gnu::always_inline]] static void panAlong (float* l, float* r, int count, const float* positions) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            float gainLeft, gainRight;
            gainsFor (positions[i], gainLeft, gainRight);
            l[i] *= gainLeft;
            r[i] *= gainRight;
        }
    }

    /** Constant power: the gains are cos and sin of a quarter turn across the field, scaled so
        the centre is unity; with u = p pi / 4 they are cos u - sin u and cos u + sin u. */
    [[gnu::always_inline]] static void gainsFor (float p, float& gainLeft, float& gainRight) noexcept
    {
        float sine, cosine;
        vexatone::fastMath::sinCosNearZero (p * 0.785398163397448310f, sine, cosine);

        // Dead centre leaves the signal exactly as it is.
        const auto centred = std::abs (p) <= 0.0001f;
        gainLeft = centred ? 1.0f : cosine - sine;
        gainRight = centred ? 1.0f : cosine + sine;
    }

    static std::array<float, anchorSpacing + 1> makeFilled (float value) noexcept
    {
        std::array<float, anchorSpacing + 1> values {};
        values.fill (value);
        return values;
    }

    const CpuFeatures::Level loopLevel;
    LinearRamp position;
    float sampleRate = 44100.0f;
    float panDepth = 0.0f;
    float panIncrement = 0.0f;

    // The LFO's phase at its anchor (in double and float), its sine and cosine, and how many
    // samples the last one processed lies past it.
    double anchorTurns = 0.0;
    float anchorPhase = 0.0f, anchorSine = 0.0f, anchorCosine = 1.0f;
    int sinceAnchor = 0;

    // The sine and cosine of k increments, k = 0..anchorSpacing (none yet: increment 0).
    std::array<float, anchorSpacing + 1> stepSines = makeFilled (0.0f), stepCosines = makeFilled (1.0f);

    // Without the LFO and while the position holds, the gains hold; they belong to gainsPosition.
    bool lfoOn = false;
    float gainsPosition = 0.0f;
    float blockGainLeft = 1.0f, blockGainRight = 1.0f;
};
