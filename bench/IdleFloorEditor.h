#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An editor with nothing in it: the real editor's size and limits, one flat fill, no timer. */
class IdleFloorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit IdleFloorEditor (juce::AudioProcessor& owner);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdleFloorEditor)
};
