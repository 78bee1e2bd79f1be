#pragma once

#include "engine/Biquad.h"
#include "engine/BiquadLanes.h"

#include <array>

/**
    The switchable resonant filter (low-pass, high-pass or band-pass), one per channel, whose
    cutoff an LFO and the envelope follower move on the processor's fixed control grid.

    Coefficients are only ever written by the thread that runs process(); they are plain values,
    so changing them never allocates.
*/
class MetaFilter
{
public:
    enum class Type
    {
        lowPass,
        highPass,
        bandPass
    };

    /** Below 0.33 low-pass, below 0.66 high-pass, else band-pass. */
    static Type typeFromSlot (float value) noexcept;

    /** "LPF", "HPF" or "BPF": the type's name in the parameter table. */
    static const char* typeName (Type type) noexcept;

    /** The highest cutoff or band frequency a design may take at a rate: 20 kHz, or just below
        Nyquist at rates under 40.8 kHz. */
    static float highestFrequency (double sampleRate) noexcept;

    /** The cutoff the per-block rebuild aims at, before the 20..20000 Hz clamp. */
    static float modulatedCutoff (float cutoffHz, float lfo, float depth, float envelopeLevel, float envelopeAmount) noexcept;

    /** The normalised coefficients of a design at a cutoff or band frequency between 0 and
        Nyquist, and Q above 0. */
    static Biquad::Coefficients design (Type type, double sampleRate, float frequency, float q) noexcept;

    /** Takes the rate the designs and the LFO work at, then reset. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter states and the LFO phase. */
    void reset() noexcept;

    /** Clears the filter states only; the LFO keeps its phase. */
    void resetStates() noexcept;

    /** Sets both channels' coefficients; the cutoff is clamped to 20 Hz..highestFrequency and Q
        to 0.1..20. */
    void setCoefficients (Type type, float cutoffHz, float q) noexcept;

    /** Advances the LFO by numSamples. */
    void advanceLfo (float lfoRateHz, int numSamples) noexcept;

    /** The LFO's value, sin (2 pi phase): only a design needs it, so a filter switched off
        turns its LFO without working it out. */
    float lfoValue() const noexcept;

    /** Both channels' sections in two lanes, stepped a frame at a time inside a caller's loop
        that runs other stages beside it; store() takes the states back. */
    struct Kernel
    {
        BiquadLanes channels;

        void process (float& l, float& r) noexcept
        {
            const auto y = channels.step (FourLanes::of (l, r, 0.0f, 0.0f));
            l = y.lane0();
            r = y.lane1();
        }
    };

    Kernel kernel() const noexcept { return { BiquadLanes::from (filters.data(), filters.size()) }; }
    void store (const Kernel& k) noexcept { k.channels.storeInto (filters.data(), filters.size()); }

    float getLfoPhase() const noexcept { return filterLfoPhase; }
    const Biquad::Coefficients& getCoefficients() const noexcept { return filters[0].getCoefficients(); }

private:
    std::array<Biquad, 2> filters;
    double sampleRate = 44100.0;

    // The inputs of the current design (none yet: a rate of 0 never matches).
    Type designedType = Type::lowPass;
    double designedRate = 0.0;
    float designedFrequency = 0.0f, designedQ = 0.0f;
    float filterLfoPhase = 0.0f;
};
