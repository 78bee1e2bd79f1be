// Loads the built VST3 bundle through JUCE's own VST3 host, as a DAW would.

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"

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

    // After the plug-in's own 31 come the wrapper's Bypass and, as there is more than one
    // program, its Program; then the parameters through which the wrapper delivers MIDI
    // controllers (VST3 has no controller events): 16 channels of 130.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 33 + 16 * 130);

    const char* names[] = { "Amount", "Rate", "Crush", "Pitch", "Dry/Wet", "Gain", "Mode", "Freeze", "Reverse",
                            "Low Freq", "Mid Freq", "High Freq", "Air Freq", "Low Width", "Mid Width", "High Width",
                            "Air Width", "Filter Cutoff", "Filter Reso", "Filter LFO", "Filter Depth", "Filter Mode",
                            "Filter Env", "Grain Mix", "Grain Time", "Grain Fbk", "Grain Pitch", "Grain Spray", "Pan",
                            "Auto Pan Rate", "Auto Pan Depth" };
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;

    EXPECT_EQ (params[31]->getName (100), "Bypass");
    EXPECT_EQ (params[32]->getName (100), "Program");
}
