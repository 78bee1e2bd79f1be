#pragma once

/** Constant-power panner with an optional sine LFO (auto-pan). */
class AutoPanner
{
public:
    /** Per block: static pan -1..1, LFO depth 0..1 and phase increment per sample. */
    void beginBlock (float pan, float depth, float phaseIncrement) noexcept;

    void reset() noexcept { panPhase = 0.0f; }

    void process (float& left, float& right) noexcept;

    float getPhase() const noexcept { return panPhase; }

private:
    float panPosition = 0.0f;
    float panDepth = 0.0f;
    float panIncrement = 0.0f;
    float panPhase = 0.0f;
};
