#pragma once

#include <algorithm>

/**
    A value that glides to each new target in a straight line over a fixed number of samples,
    so automation moves without steps. Costs nothing while it is not moving.
*/
class LinearRamp
{
public:
    /** Jumps to a value at once (after prepare, where there is nothing to glide from). */
    void reset (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    /** Starts a glide from wherever the value is now; the same target again changes nothing. */
    void setTarget (float newTarget, int rampSamples) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;
        remaining = std::max (1, rampSamples);
        step = (target - current) / (float) remaining;
    }

    bool isMoving() const noexcept { return remaining > 0; }
    int getSamplesLeft() const noexcept { return remaining; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

    /** The value for the next sample. */
    float next() noexcept
    {
        if (remaining > 0)
            current = --remaining == 0 ? target : current + step;

        return current;
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0;
};
