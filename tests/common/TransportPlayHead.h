#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

namespace testing_support
{
/** A host's transport that a test steers: playing at a tempo in a time signature, its position
    in beats worked out from the frame the rig is at (or by a test's own mapping, for loops and
    jumps), and a last word for tests of play heads that lie. */
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    TransportPlayHead (double bpmToUse, double sampleRateToUse) : bpm (bpmToUse),
                                                                  sampleRate (sampleRateToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto ppq = ppqAt != nullptr ? ppqAt (frame) : (double) frame / sampleRate * bpm / 60.0;
        const auto bar = 4.0 * numerator / denominator;

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setTimeInSamples (frame);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / bar + 1.0e-9) * bar);
        info.setIsPlaying (playing);

        if (distort != nullptr)
            distort (info);

        return info;
    }

    void setFrame (juce::int64 newFrame) noexcept { frame = newFrame; }

    double bpm;
    double sampleRate;
    bool playing = true;
    int numerator = 4, denominator = 4;
    std::function<double (juce::int64 frame)> ppqAt;
    std::function<void (PositionInfo&)> distort;

private:
    juce::int64 frame = 0;
};
} // namespace testing_support
