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

TEST_P (Hosted, OneSequencedBarPlaysOnTheHostsBeat)
{
    // The host's transport at 120 BPM from the first sample: a sixteenth is 6000 samples. Steps
    // 1 to 4 are STUTTER: step 1 plays live, steps 2 to 4 replay it.
    auto plugin = loadBuiltPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    constexpr int blockSize = 480, step = 6000;
    plugin->prepareToPlay (48000.0, blockSize);

    struct BarPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            const auto ppq = (double) frame / 24000.0;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (frame);
            info.setPpqPosition (ppq);
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 frame = 0;
    } playHead;

    plugin->setPlayHead (&playHead);

    for (const auto* name : { "Sequencer", "Step 1", "Step 2", "Step 3", "Step 4" })
    {
        auto* parameter = findParameterNamed (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        // On, or the first named value after the rest: STUTTER.
        parameter->setValueNotifyingHost (juce::String (name) == "Sequencer" ? 1.0f : 1.0f / 6.0f);
    }

    // Amount 0.8: a slice plays six times before it is taken afresh.
    findParameterNamed (*plugin, "Amount")->setValueNotifyingHost (0.8f);

    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 96000), output (2, 96000), block (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 96000; ++i)
        input.setSample (0, i, random.nextFloat() - 0.5f), input.setSample (1, i, input.getSample (0, i));

    // A bar of silence first, so the parameters are in and the pattern starts on a bar line.
    for (playHead.frame = 0; playHead.frame < 96000; playHead.frame += blockSize)
    {
        block.clear();
        plugin->processBlock (block, midi);
    }

    for (int done = 0; done < 96000; done += blockSize, playHead.frame += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, done, blockSize);

        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, done, block, ch, 0, blockSize);
    }

    plugin->setPlayHead (nullptr);
    constexpr int fade = 144;

    for (int j = fade; j < step - fade; ++j)
    {
        ASSERT_EQ (output.getSample (0, j), input.getSample (0, j)) << j;

        for (int k = 1; k < 4; ++k)
            ASSERT_EQ (output.getSample (0, k * step + j), input.getSample (0, j)) << "step " << k + 1 << " at " << j;

        ASSERT_EQ (output.getSample (0, 4 * step + j), input.getSample (0, 4 * step + j)) << "step 5 rests, at " << j;
    }
}

TEST_P (Hosted, EveryParameterReadsItsRestoredValueWhateverTheHostSetBefore)
{
    // As a validation host checks a restore: random normalised values on every parameter (also
    // 0.1 and 0.9, between a switch's two values), save, other random values, restore. Every
    // parameter must then read exactly what the state says, as a fresh instance reads it.
    auto plugin = loadBuiltPlugin (GetParam());
    auto fresh = loadBuiltPlugin (GetParam());
    ASSERT_TRUE (plugin != nullptr && fresh != nullptr);
    plugin->prepareToPlay (48000.0, 256);
    fresh->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (41);

    auto ownParameters = [] (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::AudioProcessorParameter*> own;

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && ! parameter->getName (100).startsWith ("MIDI CC")
                && parameter->getName (100) != "Program")
                own.push_back (parameter);

        return own;
    };

    const auto own = ownParameters (*plugin), freshOwn = ownParameters (*fresh);
    ASSERT_GE (own.size(), 55u);
    ASSERT_EQ (own.size(), freshOwn.size());

    // The host hears of the plug-in's own changes from its runs and its message thread.
    auto runBlock = [&] (juce::AudioPluginInstance& instance)
    {
        for (int i = 0; i < 2; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            buffer.clear();
            instance.processBlock (buffer, midi);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    auto scramble = [&]
    {
        for (auto* parameter : own)
        {
            const auto pick = random.nextInt (4);
            parameter->setValueNotifyingHost (pick == 0 ? 0.1f : pick == 1 ? 0.9f
                                                                           : random.nextFloat());
        }

        runBlock (*plugin);
    };

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        scramble();
        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        scramble();
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        runBlock (*plugin);
        runBlock (*fresh);

        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_NEAR (own[i]->getValue(), freshOwn[i]->getValue(), 1.0e-6f) << own[i]->getName (100);
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, Hosted, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2), testing_support::formatCaseName);
