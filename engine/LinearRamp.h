#pragma once

#include <algorithm>
#include <type_traits>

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

    /** The ramp's values for a run, as body sees them: body is called once, with a value
        source whose call gives each sample's value in turn. The source is Gliding while the
        ramp moves; once it holds, Held, or Identity where isIdentity (held) says the value
        changes nothing, so the loop can leave that work out (see rampValues::isIdentity). A loop
        written once is compiled for each case. */
    template <typename IsIdentity, typename Body>
    [[gnu::always_inline]] inline void glide (IsIdentity isIdentity, Body&& body) noexcept;

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0;
};

namespace rampValues
{
struct Gliding
{
    LinearRamp& ramp;
    float operator()() const noexcept { return ramp.next(); }
};

struct Held
{
    float value;
    float operator()() const noexcept { return value; }
};

struct Identity
{
    float value;
    float operator()() const noexcept { return value; }
};

/** Whether a value source's value changes nothing, so the work it drives can be left out. */
template <typename Source>
constexpr bool isIdentity = std::is_same_v<std::decay_t<Source>, Identity>;
} // namespace rampValues

/** The dry/wet mix of one sample: mix 0 is all dry, 1 all wet. */
[[gnu::always_inline]] inline float dryWet (float dry, float wet, float mix) noexcept
{
    return (1.0f - mix) * dry + mix * wet;
}

template <typename IsIdentity, typename Body>
inline void LinearRamp::glide (IsIdentity isIdentity, Body&& body) noexcept
{
    if (isMoving())
        body (rampValues::Gliding { *this });
    else if (isIdentity (current))
        body (rampValues::Identity { current });
    else
        body (rampValues::Held { current });
}
