#pragma once

/** Quantises the amplitude to a step set by the crush amount; stateless. */
class BitCrusher
{
public:
    /** Per block: crush 0..1; at or below 0.001 the stage is bypassed bit-exactly. */
    void setCrush (float crush) noexcept;

    bool isActive() const noexcept { return active; }

    float processSample (float x) const noexcept;

private:
    bool active = false;
    float steps = 65536.0f;
};
