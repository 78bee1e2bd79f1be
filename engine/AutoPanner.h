#pragma once

#include "engine/FastMath.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <cmath>

/** Constant-power panner with an optional sine LFO (auto-pan); a new pan position glides. */
class AutoPanner
{
public:
    /** Phase back to 0 and the position straight to where it starts. */
    void prepare (float startPan) noexcept;

    /** Per block: static pan -1..1 (reached over glideSamples), LFO depth 0..1 and phase
        increment per sample. */
    void beginBlock (float pan, float depth, float phaseIncrement, int glideSamples) noexcept;

    void reset() noexcept { panPhase = 0.0f; }

    /** A run of stereo samples in place. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        if (! lfoOn && ! position.isMoving())
        {
            // A glide may have ended within the block: the gains follow where it stopped.
            if (position.getCurrent() != gainsPosition)
            {
                gainsPosition = position.getCurrent();
                gainsFor (gainsPosition, blockGainLeft, blockGainRight);
            }

            const auto gainLeft = blockGainLeft, gainRight = blockGainRight;

            if (gainLeft == 1.0f && gainRight == 1.0f)
                return;

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] *= gainLeft;
                right[i] *= gainRight;
            }

            return;
        }

        // The phase is a running sum, so it is worked out first; the gains then come in a loop
        // free of dependencies and branches, which vectorises.
        constexpr int stride = 64;
        float turns[stride], positions[stride];

        for (int start = 0; start < numSamples; start += stride)
        {
            const auto count = std::min (stride, numSamples - start);

            if (lfoOn)
            {
                for (int i = 0; i < count; ++i)
                {
                    panPhase += panIncrement;

                    if (panPhase > 1.0f)
                        panPhase -= std::floor (panPhase);

                    turns[i] = vexatone::fastMath::wrapTurns (panPhase);
                }
            }
            else
            {
                std::fill (turns, turns + count, 0.0f);
            }

            if (position.isMoving())
            {
                for (int i = 0; i < count; ++i)
                    positions[i] = position.next();
            }
            else
            {
                std::fill (positions, positions + count, position.getCurrent());
            }

            auto* l = left + start;
            auto* r = right + start;
            const auto depth = lfoOn ? panDepth : 0.0f;

            for (int i = 0; i < count; ++i)
            {
                const auto p = std::clamp (vexatone::fastMath::sinOfTurnsInRange (turns[i]) * depth + positions[i], -1.0f, 1.0f);
                float gainLeft, gainRight;
                gainsFor (p, gainLeft, gainRight);
                l[i] *= gainLeft;
                r[i] *= gainRight;
            }
        }
    }

    float getPhase() const noexcept { return panPhase; }

private:
    /** Constant power: the gains are cos and sin of a quarter turn across the field, scaled so
        the centre is unity; with u = p pi / 4 they are cos u - sin u and cos u + sin u. */
    static void gainsFor (float p, float& gainLeft, float& gainRight) noexcept
    {
        float sine, cosine;
        vexatone::fastMath::sinCosNearZero (p * 0.785398163397448310f, sine, cosine);

        // Dead centre leaves the signal exactly as it is.
        const auto centred = std::abs (p) <= 0.0001f;
        gainLeft = centred ? 1.0f : cosine - sine;
        gainRight = centred ? 1.0f : cosine + sine;
    }

    LinearRamp position;
    float panDepth = 0.0f;
    float panIncrement = 0.0f;
    float panPhase = 0.0f;

    // Without the LFO and while the position holds, the gains hold; they belong to gainsPosition.
    bool lfoOn = false;
    float gainsPosition = 0.0f;
    float blockGainLeft = 1.0f, blockGainRight = 1.0f;
};
