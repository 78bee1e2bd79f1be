#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    The switchable resonant filter (low-pass, high-pass or band-pass), one per channel, whose
    cutoff an LFO and the envelope follower move once per block.

    Coefficients are only ever written by the thread that runs process(), and without allocating:
    the coefficient objects are made once here and overwritten in place.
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

    /** The highest cutoff or band frequency a design may take at a rate: 20 kHz, or just below
        Nyquist at rates under 40.8 kHz. */
    static float highestFrequency (double sampleRate) noexcept;

    /** The cutoff the per-block rebuild aims at, before the 20..20000 Hz clamp. */
    static float modulatedCutoff (float cutoffHz, float lfo, float depth, float envelopeLevel, float envelopeAmount) noexcept;

    MetaFilter();

    /** Clears the filter states and the LFO phase. */
    void reset() noexcept;

    /** Clears the filter states only; the LFO keeps its phase. */
    void resetStates() noexcept;

    /** Sets both channels' coefficients; the cutoff is clamped to 20 Hz..highestFrequency and Q
        to 0.1..20. */
    void setCoefficients (Type type, double sampleRate, float cutoffHz, float q) noexcept;

    /** Advances the LFO by a block and returns its value, sin(2 pi phase). */
    float advanceLfo (float lfoRateHz, int numSamples, double sampleRate) noexcept;

    void process (float& left, float& right) noexcept
    {
        left = filters[0].processSample (left);
        right = filters[1].processSample (right);
    }

    float getLfoPhase() const noexcept { return filterLfoPhase; }
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept { return *filters[0].coefficients; }

private:
    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
    float filterLfoPhase = 0.0f;
};
