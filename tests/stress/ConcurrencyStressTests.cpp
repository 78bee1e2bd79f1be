// The processor's threads at full tilt: a host's audio thread runs processBlock without pause
// while this thread (the message thread) does everything the editor, the host and the loader
// do. Built with ThreadSanitizer by scripts/check-sanitizers.sh, where any race is a failure;
// in every build the output must stay finite and the last change made must be the one in force.

#include "AudioThreadRunner.h"

#include "common/ClosedPort.h"
#include "common/LoopbackServer.h"
#include "common/ProcessorRig.h"
#include "editor/EditorTestSupport.h"
#include "engine/KorvaxProcessor.h"
#include "services/AssistantSettings.h"
#include "services/KeyProtection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr auto phaseLength = std::chrono::milliseconds (2000);

/** A prepared processor with a tempo, its audio thread running for the test's life. */
class StressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyProtection::setSecretFolder (scratch.getFile().getChildFile ("secret"));
        scratch.getFile().createDirectory();

        rig.setHostTempo (128.0);
        audio.start();
    }

    void TearDown() override
    {
        audio.stop();
        processor.releaseResources();
        KeyProtection::setSecretFolder ({});

        EXPECT_FALSE (audio.producedNonFiniteOutput());
        EXPECT_GT (audio.getNumBlocks(), 0) << "the audio thread never ran";
    }

    /** Repeats the step until the phase's time is up. */
    template <typename Step>
    void repeatFor (std::chrono::milliseconds length, Step&& step)
    {
        const auto end = Clock::now() + length;

        while (Clock::now() < end)
            step();
    }

    /** Sets every slot to a random value, some outside the parameters' ranges. */
    void moveEveryControl()
    {
        for (int slot = 0; slot < vexatone::numSlots; ++slot)
        {
            // The division is a command here (flipCommands): it overrides the rate.
            if (slot == vexatone::Slot::division)
                continue;

            auto value = random.nextFloat();

            if (auto* parameter = processor.getParameterForSlot (slot))
            {
                const auto& range = parameter->getNormalisableRange();
                value = range.start + (range.end - range.start) * (random.nextFloat() * 1.2f - 0.1f);
            }

            processor.setSlotValue (slot, value);
        }
    }

    void flipCommands()
    {
        processor.triggerPending = random.nextBool();
        processor.glitchEngaged = random.nextBool();
        processor.setSlotValue (vexatone::Slot::division, (float) random.nextInt (6));
    }

    juce::TemporaryFile scratch;
    juce::Random random { 99 };
    testing_support::ProcessorRig rig { sampleRate, AudioThreadRunner::maxBlockSize };
    KorvaxProcessor& processor = *rig.processor;
    AudioThreadRunner audio { processor };
};

/** What a slot holds once a block has refreshed it: its parameter's value, or the slot itself
    for the slots without a parameter. */
float refreshedValue (const KorvaxProcessor& processor, int slot)
{
    if (auto* parameter = processor.getParameterForSlot (slot))
        return parameter->convertFrom0to1 (parameter->getValue());

    return processor.getSlotValue (slot);
}

juce::MemoryBlock randomBytes (juce::Random& random, int size)
{
    juce::MemoryBlock block ((size_t) size);

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

bool writeWav (const juce::File& file, int channels, int frames, double rate)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (i * (ch + 1))));

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0)
                                                                       : nullptr);
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, frames);
}
} // namespace

TEST_F (StressTest, ControlsAndCommandsMoveWhileAudioRuns)
{
    repeatFor (phaseLength, [this]
               {
        moveEveryControl();
        flipCommands(); });

    // The last values written are the ones in force once the audio thread has refreshed.
    audio.setHostChangesEnabled (false);
    processor.setSlotValue (vexatone::Slot::division, 0.0f);
    audio.waitForBlocks (2);
    moveEveryControl();

    std::array<float, vexatone::numSlots> expected {};

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        expected[(size_t) slot] = refreshedValue (processor, slot);

    audio.waitForBlocks (3);
    audio.stop();

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        EXPECT_EQ (processor.getSlotValue (slot), expected[(size_t) slot]) << "slot " << slot;
}

TEST_F (StressTest, StatesRestoreWhileAudioRuns)
{
    // Real states: the defaults, and one with every control moved and a key. The host's
    // automation rests while they are taken, and the division is Off in them: a division the
    // automation left on would sync the restored rate to the host's tempo at the end.
    audio.setHostChangesEnabled (false);
    audio.waitForBlocks (2);
    processor.setSlotValue (vexatone::Slot::division, 0.0f);
    juce::MemoryBlock defaults, moved;
    processor.getStateInformation (defaults);
    moveEveryControl();
    processor.setApiKey ("stress key");
    processor.getStateInformation (moved);
    audio.setHostChangesEnabled (true);

    repeatFor (phaseLength, [&]
               {
        switch (random.nextInt (5))
        {
            case 0: processor.setStateInformation (defaults.getData(), (int) defaults.getSize()); break;
            case 1: processor.setStateInformation (moved.getData(), (int) moved.getSize()); break;
            case 2:
            {
                const auto length = random.nextInt ((int) moved.getSize());
                processor.setStateInformation (moved.getData(), length);
                break;
            }
            case 3:
            {
                const auto noise = randomBytes (random, random.nextInt ({ 0, 600 }));
                processor.setStateInformation (noise.getData(), (int) noise.getSize());
                break;
            }
            default:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                break;
            }
        }

        flipCommands(); });

    // The last restore holds against the running refresh.
    audio.setHostChangesEnabled (false);
    processor.setSlotValue (vexatone::Slot::division, 0.0f);
    audio.waitForBlocks (2);
    processor.setStateInformation (moved.getData(), (int) moved.getSize());
    audio.waitForBlocks (3);
    audio.stop();

    auto reference = std::make_unique<KorvaxProcessor>();
    reference->setStateInformation (moved.getData(), (int) moved.getSize());

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        EXPECT_EQ (processor.getSlotValue (slot), refreshedValue (*reference, slot)) << "slot " << slot;

    EXPECT_EQ (processor.getApiKey(), "stress key");
}

TEST_F (StressTest, ProgramsChangeWhileAudioRuns)
{
    // A host selects programs from a thread of its own beside the audio thread (a VST3 host may
    // do it on its audio thread), while the editor moves controls and the message loop runs the
    // timers that tell the host.
    std::atomic<bool> selecting { true };
    std::thread host ([this, &selecting]
                      {
        juce::Random choice (5);

        while (selecting)
            processor.setCurrentProgram (choice.nextInt (FactoryPresets::numPresets)); });

    repeatFor (phaseLength, [this]
               {
        if (random.nextInt (8) == 0)
            moveEveryControl();

        flipCommands();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });

    selecting = false;
    host.join();

    // The last program selected holds against the running refresh.
    audio.setHostChangesEnabled (false);
    processor.setSlotValue (vexatone::Slot::division, 0.0f);
    audio.waitForBlocks (2);
    const auto program = FactoryPresets::find ("Scatter Chaos");
    processor.setCurrentProgram (program);
    audio.waitForBlocks (3);
    audio.stop();

    auto reference = std::make_unique<KorvaxProcessor>();
    reference->setCurrentProgram (program);

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        EXPECT_EQ (processor.getSlotValue (slot), refreshedValue (*reference, slot)) << "slot " << slot;

    EXPECT_EQ (processor.getCurrentProgram(), program);
}

TEST_F (StressTest, SamplesLoadWhileAudioRuns)
{
    const auto folder = scratch.getFile();
    const auto mono = folder.getChildFile ("mono.wav");
    const auto stereo = folder.getChildFile ("stereo.wav");
    const auto notAudio = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (writeWav (mono, 1, 4000, 22050.0));
    ASSERT_TRUE (writeWav (stereo, 2, 9000, 96000.0));
    ASSERT_TRUE (notAudio.replaceWithText ("not a sound"));

    repeatFor (phaseLength, [&]
               {
        switch (random.nextInt (3))
        {
            case 0: EXPECT_EQ (processor.loadSampleFile (mono), juce::String()); break;
            case 1: EXPECT_EQ (processor.loadSampleFile (stereo), juce::String()); break;
            default: EXPECT_EQ (processor.loadSampleFile (notAudio), "Unsupported format: notes.txt"); break;
        }

        flipCommands(); });

    // A failed load after a good one leaves the good one playing.
    ASSERT_EQ (processor.loadSampleFile (stereo), juce::String());
    ASSERT_NE (processor.loadSampleFile (notAudio), juce::String());
    audio.waitForBlocks (3);
    audio.stop();

    EXPECT_TRUE (processor.getSampleLoop().isPlaying());
    EXPECT_EQ (processor.getSampleLoop().getNumChannels(), 2);
    EXPECT_EQ (processor.getSampleLoop().getNumFrames(), 9000);
    EXPECT_EQ (processor.getSampleLoop().getSourceRate(), 96000.0);
}

TEST_F (StressTest, EditorAndDisplaysFollowWhileAudioRuns)
{
    std::unique_ptr<KorvaxEditor> editor (dynamic_cast<KorvaxEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    KorvaxEditorTestAccess access (*editor);

    repeatFor (phaseLength, [&]
               {
        // The timers' work, called directly, then the real timers through the message loop.
        access.tick();
        access.spectrum().updateSpectrumPath();
        access.scope().updateWaveformPath();

        switch (random.nextInt (6))
        {
            case 0: access.randomize(); break;
            case 1: access.clickMode (random.nextInt (KorvaxEditor::numModes)); break;
            case 2: access.chooseDivision (random.nextInt ({ -1, 5 })); break;
            case 3: editor->createComponentSnapshot (editor->getLocalBounds()); break;
            default: moveEveryControl(); break;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2); });

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

TEST_F (StressTest, AssistantRequestsRunWhileAudioRunsAndStatesChangeTheKey)
{
    // Nothing listens on the address, so each request fails on the worker thread and reports
    // on this one; meanwhile restores change the key the worker reads.
    const ClosedPort closedPort;
    const auto closedAddress = closedPort.getAddress();

    AssistantSettings settings;
    settings.geminiHost = closedAddress;
    settings.ollamaAddress = closedAddress;
    settings.connectionTimeoutMs = 2000;
    processor.setAssistantSettings (settings);

    juce::MemoryBlock withKey, withoutKey;
    processor.setApiKey ("stress key");
    processor.getStateInformation (withKey);
    processor.setApiKey ({});
    processor.getStateInformation (withoutKey);

    int asked = 0;
    juce::StringArray results;

    repeatFor (phaseLength, [&]
               {
        if (asked - results.size() < 3)
        {
            ++asked;
            processor.askAssistant ("a stressed hum", [&results] (const juce::String& text) { results.add (text); });
        }

        const auto& state = random.nextBool() ? withKey : withoutKey;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        moveEveryControl();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); });

    // Every request that was answered failed, and said so with its service's prefix and why.
    for (const auto& text : results)
        EXPECT_TRUE (text.startsWith ("Gemini error: could not connect") || text.startsWith ("Ollama error: could not connect")) << text;

    // Requests still queued or in flight are dropped when the processor goes (TearDown).
}

TEST_F (StressTest, EverythingAtOnce)
{
    const auto wav = scratch.getFile().getChildFile ("loop.wav");
    ASSERT_TRUE (writeWav (wav, 2, 3000, 44100.0));

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::unique_ptr<KorvaxEditor> editor (dynamic_cast<KorvaxEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    KorvaxEditorTestAccess access (*editor);

    repeatFor (phaseLength, [&]
               {
        moveEveryControl();
        flipCommands();
        access.tick();
        access.spectrum().updateSpectrumPath();
        access.scope().updateWaveformPath();

        if (random.nextInt (4) == 0)
        {
            EXPECT_EQ (processor.loadSampleFile (wav), juce::String());
        }

        if (random.nextInt (3) == 0)
        {
            const auto noise = randomBytes (random, 64);
            processor.setStateInformation (noise.getData(), (int) noise.getSize());
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
