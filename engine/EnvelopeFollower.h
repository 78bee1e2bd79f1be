#pragma once

/** Peak follower with a 5 ms attack and an 80 ms release; drives the meta filter's cutoff. */
class EnvelopeFollower
{
public:
    /** Per block: computes the coefficients; a disabled follower keeps its level. */
    void beginBlock (double sampleRate, bool enabled) noexcept;

    void process (float left, float right) noexcept;

    void reset() noexcept { envelopeLevel = 0.0f; }

    float getLevel() const noexcept { return envelopeLevel; }

private:
    bool active = false;
    float attack = 0.0f;
    float release = 0.0f;
    float envelopeLevel = 0.0f;
};
