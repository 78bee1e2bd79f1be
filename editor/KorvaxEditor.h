#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvaxProcessor;

/** The plug-in window. */
class KorvaxEditor final : public juce::GenericAudioProcessorEditor
{
public:
    explicit KorvaxEditor (KorvaxProcessor& owner);
};
