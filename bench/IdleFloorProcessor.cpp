#include "bench/IdleFloorProcessor.h"

#include "bench/IdleFloorEditor.h"

IdleFloorProcessor::IdleFloorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::AudioProcessorEditor* IdleFloorProcessor::createEditor()
{
    return new IdleFloorEditor (*this);
}

// The wrapper asks for the plug-in by this name; it stands in for the real entry, which this
// program does not link.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new IdleFloorProcessor();
}
