#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The render tool's transport for --bpm: playing from the first sample at a fixed tempo in 4/4,
    its position set before every block from the frames rendered so far.
*/
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpmToUse, double sampleRateToUse) : bpm (bpmToUse),
                                                               sampleRate (sampleRateToUse) {}

    void setFrame (juce::int64 newFrame) noexcept { frame = newFrame; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, sampleRate;
    juce::int64 frame = 0;
};
