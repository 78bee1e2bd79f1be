// Loads the built VST3 bundle through JUCE's own VST3 host, as a DAW would.

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate = 48000.0, int blockSize = 256)
{
    return testing_support::loadBuiltPlugin (rate, blockSize);
}
} // namespace

TEST (Vst3Hosting, BundleDescribesItselfAsAnEffectWithMidiInput)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VEXATONE_VST3_PATH);
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << VEXATONE_VST3_PATH;
    EXPECT_EQ (types[0]->name, "Vexatone");
    EXPECT_FALSE (types[0]->isInstrument);
    EXPECT_EQ (types[0]->numInputChannels, 2);
    EXPECT_EQ (types[0]->numOutputChannels, 2);
}

TEST (Vst3Hosting, HostSeesTheParametersPlusTheWrappersBypassAndProgram)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    // After the plug-in's own come the wrapper's Bypass and, as there is more than one program,
    // its Program; then the parameters through which the wrapper delivers MIDI controllers (VST3
    // has no controller events): 16 channels of 130.
    constexpr int own = vexatone::numHostParameters;
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), own + 2 + 16 * 130);

    const char* names[] = { "Amount", "Rate", "Crush", "Pitch", "Dry/Wet", "Gain", "Mode", "Freeze", "Reverse",
                            "Low Freq", "Mid Freq", "High Freq", "Air Freq", "Low Width", "Mid Width", "High Width",
                            "Air Width", "Filter Cutoff", "Filter Reso", "Filter LFO", "Filter Depth", "Filter Mode",
                            "Filter Env", "Grain Mix", "Grain Time", "Grain Fbk", "Grain Pitch", "Grain Spray", "Pan",
                            "Auto Pan Rate", "Auto Pan Depth", "Filter", "Auto Trigger", "Sync Division", "Note Hold",
                            "Quantise", "Sequencer", "Step Length", "Steps" };
    for (int i = 0; i < (int) std::size (names); ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;

    for (int i = (int) std::size (names); i < own; ++i)
        EXPECT_EQ (params[i]->getName (100), "Step " + juce::String (i - (int) std::size (names) + 1)) << i;

    // Units and value names reach the host.
    EXPECT_EQ (params[1]->getLabel(), "Hz");
    EXPECT_EQ (params[6]->getText (1.0f, 100), "SCATTER");

    EXPECT_EQ (params[own]->getName (100), "Bypass");
    EXPECT_EQ (params[own + 1]->getName (100), "Program");
}
