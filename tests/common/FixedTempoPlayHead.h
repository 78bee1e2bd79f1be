#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace testing_support
{
/** A play head that reports a fixed tempo, or no tempo at all. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (std::optional<double> bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};
} // namespace testing_support
