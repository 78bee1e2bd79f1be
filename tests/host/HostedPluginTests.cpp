// The built bundles of every format through JUCE's own hosts, as a DAW would load them: the
// same sequences of audio, notes, controllers, parameters and states for each.

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::BuiltFormat;
using testing_support::findParameterNamed;
using testing_support::loadBuiltPlugin;

namespace
{
/** One block of a constant on both channels through the plug-in. */
void runConstantBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());

    plugin.processBlock (buffer, midi);
    midi.clear();
}

class Hosted : public ::testing::TestWithParam<BuiltFormat>
{
};
} // namespace

TEST_P (Hosted, ProcessesAudioNotesControllersAndParameterChanges)
{
    auto plugin = loadBuiltPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Untouched, the effect passes a constant through (dry/wet 1, nothing engaged).
    for (int block = 0; block < 4; ++block)
        runConstantBlock (*plugin, buffer, midi, 0.3f);

    EXPECT_NEAR (buffer.getSample (0, 200), 0.3f, 1.0e-5f);

    // A parameter change: full crush quantises 0.3 to 2^-1.5.
    auto* crush = findParameterNamed (*plugin, "Crush");
    ASSERT_NE (crush, nullptr);
    crush->setValueNotifyingHost (1.0f);

    for (int block = 0; block < 4; ++block)
        runConstantBlock (*plugin, buffer, midi, 0.3f);

    EXPECT_NEAR (buffer.getSample (0, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

    // A note through the MIDI input starts a stutter event at its sample: at 10 Hz it replays
    // the input from 4800 samples earlier, the constant, while the input has fallen silent.
    auto* rate = findParameterNamed (*plugin, "Rate");
    ASSERT_NE (rate, nullptr);
    rate->setValueNotifyingHost (1.0f);

    for (int block = 0; block < 20; ++block)
        runConstantBlock (*plugin, buffer, midi, 0.3f);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    runConstantBlock (*plugin, buffer, midi, 0.0f);
    EXPECT_EQ (buffer.getSample (0, 5), 0.0f);
    EXPECT_NEAR (buffer.getSample (0, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

    // Controller 7 at 0 turns the wet signal off, gliding there over 15 ms (720 samples) with no
    // step: then the input comes straight through.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    runConstantBlock (*plugin, buffer, midi, 0.3f);
    EXPECT_LT (std::abs (buffer.getSample (0, 1) - buffer.getSample (0, 0)), 0.01f);

    for (int block = 0; block < 3; ++block)
        runConstantBlock (*plugin, buffer, midi, 0.3f);

    EXPECT_NEAR (buffer.getSample (0, 200), 0.3f, 1.0e-6f);

    plugin->releaseResources();
}

TEST_P (Hosted, StateRoundTripsThroughTheHost)
{
    auto plugin = loadBuiltPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto* pitch = findParameterNamed (*plugin, "Pitch");
    auto* mode = findParameterNamed (*plugin, "Mode");
    ASSERT_TRUE (pitch != nullptr && mode != nullptr);

    pitch->setValueNotifyingHost (0.75f);
    mode->setValueNotifyingHost (4.0f / 5.0f);

    // The plug-in receives parameter changes with the next block, as in a running host.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    pitch->setValueNotifyingHost (0.5f);
    mode->setValueNotifyingHost (0.0f);
    plugin->processBlock (buffer, midi);

    plugin->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in reports its restored values to the host from its next runs.
    for (int i = 0; i < 4; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }

    EXPECT_NEAR (pitch->getValue(), 0.75f, 1.0e-4f);
    EXPECT_NEAR (mode->getValue(), 4.0f / 5.0f, 1.0e-4f);

    // A second instance takes the same state, as when a session is reopened.
    auto other = loadBuiltPlugin (GetParam());
    ASSERT_NE (other, nullptr);
    other->prepareToPlay (48000.0, 256);
    other->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 4; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        buffer.clear();
        other->processBlock (buffer, midi);
    }

    EXPECT_NEAR (findParameterNamed (*other, "Pitch")->getValue(), 0.75f, 1.0e-4f);
    EXPECT_NEAR (findParameterNamed (*other, "Mode")->getValue(), 4.0f / 5.0f, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, Hosted, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2), testing_support::formatCaseName);
