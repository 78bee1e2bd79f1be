#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The least a plug-in can be: stereo in and out, no parameters, no sound of its own, and an
    editor that is an empty surface of the real editor's size. Built into JUCE's standalone
    wrapper, it shows what the wrapper and an idle window cost before any editor adds to it.
*/
class IdleFloorProcessor final : public juce::AudioProcessor
{
public:
    IdleFloorProcessor();

    const juce::String getName() const override { return "Idle floor"; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdleFloorProcessor)
};
