// Loads the built VST3 bundle through JUCE's own VST3 host, as a DAW would.

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate = 48000.0, int blockSize = 256)
{
    return testing_support::loadBuiltPlugin (rate, blockSize);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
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

TEST (Vst3Hosting, ProcessesAudioAndMidi)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // Full crush makes the effect audible: 0.3 becomes 2^-1.5.
    auto* crush = findParameter (*plugin, "Crush");
    ASSERT_NE (crush, nullptr);
    crush->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto runBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 256);
        plugin->processBlock (buffer, midi);
        midi.clear();
    };

    for (int block = 0; block < 4; ++block)
        runBlock();

    EXPECT_NEAR (buffer.getSample (0, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

    // A note starts a stutter event at its own sample: at 10 Hz it replays the input from 4800
    // samples earlier, the constant, while the input has fallen silent.
    auto* rate = findParameter (*plugin, "Rate");
    ASSERT_NE (rate, nullptr);
    rate->setValueNotifyingHost (1.0f);

    for (int block = 0; block < 20; ++block)
        runBlock();

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    buffer.clear();
    plugin->processBlock (buffer, midi);
    midi.clear();
    EXPECT_EQ (buffer.getSample (0, 5), 0.0f);
    EXPECT_NEAR (buffer.getSample (0, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

    // Controller 7 at 0 turns the wet signal off, gliding there over 15 ms (720 samples): then
    // the input comes straight through.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 256);
    plugin->processBlock (buffer, midi);
    EXPECT_LT (std::abs (buffer.getSample (0, 1) - buffer.getSample (0, 0)), 0.01f);

    for (int block = 0; block < 3; ++block)
        runBlock();

    EXPECT_NEAR (buffer.getSample (0, 200), 0.3f, 1.0e-6f);

    plugin->releaseResources();
}

TEST (Vst3Hosting, StateRoundTripsThroughTheWrapper)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto* pitch = findParameter (*plugin, "Pitch");
    auto* mode = findParameter (*plugin, "Mode");
    ASSERT_NE (pitch, nullptr);
    ASSERT_NE (mode, nullptr);

    pitch->setValueNotifyingHost (0.75f);
    mode->setValueNotifyingHost ((4.0f / 5.0f));

    // A VST3 processor receives parameter changes with the next block, as in a running DAW.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    pitch->setValueNotifyingHost (0.5f);
    mode->setValueNotifyingHost (0.0f);

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_NEAR (pitch->getValue(), 0.75f, 1.0e-4f);
    EXPECT_NEAR (mode->getValue(), (4.0f / 5.0f), 1.0e-4f);

    // A second instance takes the same state, as when a project is reopened.
    auto other = loadBuiltPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_NEAR (findParameter (*other, "Pitch")->getValue(), 0.75f, 1.0e-4f);
}
