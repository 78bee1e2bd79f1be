#include "engine/AutoPanner.h"

void AutoPanner::processRun (float* left, float* right, int numSamples) noexcept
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

    // The phase of each sample comes in closed form from an anchor, a fixed number of samples
    // apart whatever the runs are, so the LFO loop has no running sum and vectorises with
    // the gains, and the phases do not depend on where runs end.
    for (int start = 0; start < numSamples;)
    {
        const auto count = std::min (anchorSpacing - sinceAnchor, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        if (position.isMoving())
        {
            float positions[anchorSpacing];

            for (int i = 0; i < count; ++i)
                positions[i] = position.next();

            if (lfoOn)
                panWithLfo (l, r, count, [&] (int i)
                            { return positions[i]; });
            else
                panAlong (l, r, count, positions);
        }
        else
        {
            const auto p = position.getCurrent();
            panWithLfo (l, r, count, [p] (int)
                        { return p; });
        }

        start += count;

        if (lfoOn)
            advanceAnchor (count);
    }
}

void AutoPanner::process (float* left, float* right, int numSamples) noexcept
{
    cpuBuilds::run<&AutoPanner::processRun> (loopLevel, *this, left, right, numSamples);
}

void AutoPanner::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    reset();
}

void AutoPanner::jumpTo (float pan) noexcept
{
    position.reset (std::clamp (pan, -1.0f, 1.0f));
}

void AutoPanner::setBlockSettings (float pan, float depth, float lfoRateHz, int glideSamples) noexcept
{
    const auto phaseIncrement = lfoRateHz / sampleRate;

    // A NaN position would never settle; it is taken as the centre.
    position.setTarget (std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f, glideSamples);
    panDepth = std::clamp (depth, 0.0f, 1.0f);

    // Whole turns per sample change nothing, so the increment is kept in 0..1.
    const auto increment = vexatone::fastMath::wrapTurns (phaseIncrement);

    // A new rate starts a new anchor where the phase is now.
    if (increment != panIncrement)
    {
        setAnchor ((double) phaseAfter (sinceAnchor));
        panIncrement = increment;
        tabulateSteps();
    }

    lfoOn = panDepth > 0.001f;
}

void AutoPanner::tabulateSteps() noexcept
{
    for (int k = 0; k <= anchorSpacing; ++k)
    {
        const auto turns = (float) k * panIncrement;
        vexatone::fastMath::sinCosOfTurnsInRange (turns - (float) (int) turns, stepSines[(size_t) k], stepCosines[(size_t) k]);
    }
}
