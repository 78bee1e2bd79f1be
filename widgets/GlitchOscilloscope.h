#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KorvaxProcessor;

/**
    Draws the processor's last 512 output samples as a glowing trace, rebuilt every 33 ms in
    storage order (no trigger, no rotation to the write position).
*/
class GlitchOscilloscope final : public juce::Component,
                                 private juce::Timer
{
public:
    explicit GlitchOscilloscope (KorvaxProcessor& processorToShow);
    ~GlitchOscilloscope() override;

    void paint (juce::Graphics&) override;

    /** Rebuilds waveformPath from the processor's ring for the current size, without repainting. */
    void updateWaveformPath();

    static constexpr int numSamples = 512;
    static constexpr float traceAmplitude = 0.88f;
    static constexpr int timerPeriodMs = 33;

    juce::Path waveformPath;

private:
    void timerCallback() override;

    KorvaxProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchOscilloscope)
};
