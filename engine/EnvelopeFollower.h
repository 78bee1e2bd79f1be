#pragma once

#include <algorithm>
#include <cmath>

/** Peak follower with a 5 ms attack and an 80 ms release; drives the meta filter's cutoff. */
class EnvelopeFollower
{
public:
    /** The attack and release for a rate, then reset. */
    void prepare (double sampleRate) noexcept;

    /** Per block: a disabled follower keeps its level. */
    void setEnabled (bool enabled) noexcept { active = enabled; }

    void process (float left, float right) noexcept
    {
        if (active)
            envelopeLevel = step (envelopeLevel, left, right, attack, release);
    }

    /** The level and its constants as values, stepped a frame at a time inside a caller's loop
        that runs other stages beside it, so their recursions overlap; store() takes it back. */
    struct Kernel
    {
        float level, attack, release;

        void process (float left, float right) noexcept { level = step (level, left, right, attack, release); }
    };

    Kernel kernel() const noexcept { return { envelopeLevel, attack, release }; }
    void store (const Kernel& k) noexcept { envelopeLevel = k.level; }
    bool isEnabled() const noexcept { return active; }

    void reset() noexcept { envelopeLevel = 0.0f; }

    float getLevel() const noexcept { return envelopeLevel; }

private:
    static float step (float level, float left, float right, float attack, float release) noexcept
    {
        const auto peak = std::max (std::abs (left), std::abs (right));
        const auto c = peak > level ? attack : release;
        return peak * (1.0f - c) + c * level;
    }

    bool active = false;
    float attack = 0.0f;
    float release = 0.0f;
    float envelopeLevel = 0.0f;
};
