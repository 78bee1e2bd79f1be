#include "engine/AutoPanner.h"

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
