#include "common/AllocationCounter.h"
#include "common/ProcessorHarness.h"
#include "realtime/AudioPath.h"
#include "realtime/LockWaitCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <atomic>
#include <thread>

using namespace vexatone;
using realtime_testing::ScopedLockWaitCounter;
using testing_support::ScopedAllocationCounter;

namespace
{
/** A processor driven block by block as a host's audio thread drives it, with every
    processBlock call watched for heap allocations and lock waits. */
class WatchedProcessor
{
public:
    WatchedProcessor (double rate, int blockSizeToUse, int channels)
        : blockSize (blockSizeToUse), sampleRate (rate), buffer (channels, blockSizeToUse)
    {
        processor = std::make_unique<KorvaxProcessor>();
        processor->setRandomSeed (77);

        juce::AudioProcessor::BusesLayout layout;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
        processor->setPlayConfigDetails (channels, channels, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);

        // Made here, not on the audio path: a note and the three controllers, and nothing.
        eventMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), blockSize / 2);
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 120), juce::jmax (0, blockSize - 1));
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), blockSize / 3);
    }

    /** A slot's value as the editor or host sets it: through its parameter where it has one. */
    void set (int slot, float value)
    {
        if (auto* parameter = processor->getParameterForSlot (slot))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        else
            processor->setSlotValue (slot, value);
    }

    /** Runs blocks of a test signal; every eventInterval-th block carries the note and controllers. */
    void run (int numBlocks, int eventInterval)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto t = (double) (time + i) / sampleRate;
                    samples[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * t)
                                          + 0.2 * (noise.nextFloat() - 0.5f));
                }
            }

            time += buffer.getNumSamples();
            auto& midi = eventInterval > 0 && b % eventInterval == 0 ? eventMidi : noMidi;

            {
                const ScopedAllocationCounter allocationCounter;
                const ScopedLockWaitCounter lockWaitCounter;
                realtime_testing::processOnAudioThread (*processor, buffer, midi);
                allocations += allocationCounter.getCount();
                lockWaits += lockWaitCounter.getCount();
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFiniteSamples;
        }
    }

    /** Forgets what the warm-up did. */
    void resetCounts() { allocations = lockWaits = nonFiniteSamples = 0; }

    const int blockSize;
    const double sampleRate;
    std::unique_ptr<KorvaxProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer eventMidi, noMidi;
    juce::Random noise { 5 };
    juce::int64 time = 0;

    std::size_t allocations = 0, lockWaits = 0, nonFiniteSamples = 0;
};

/** Every stage at work: crush, pitch, the filter with LFO and envelope, widths away from 0.5,
    grains with spray and feedback, auto-pan, and a mix that keeps the dry path. */
void engageEveryStage (WatchedProcessor& p)
{
    const std::pair<int, float> settings[] {
        { Slot::amount, 0.8f }, { Slot::rate, 6.0f }, { Slot::crush, 0.5f }, { Slot::pitch, 7.0f },
        { Slot::filterOn, 1.0f }, { Slot::filterLfoDepth, 0.8f }, { Slot::filterLfoRate, 3.0f },
        { Slot::filterEnvelope, 0.7f }, { Slot::resonance, 4.0f }, { Slot::filterType, 0.5f },
        { Slot::bandWidth1, 0.9f }, { Slot::bandWidth1 + 1, 0.1f }, { Slot::bandWidth1 + 2, 1.0f }, { Slot::bandWidth1 + 3, 0.3f },
        { Slot::grainMix, 0.6f }, { Slot::grainSpray, 1.0f }, { Slot::grainPitch, -5.0f }, { Slot::grainFeedback, 0.8f },
        { Slot::grainTime, 120.0f }, { Slot::pan, -0.2f }, { Slot::autoPanRate, 2.0f }, { Slot::autoPanDepth, 0.9f },
        { Slot::dryWet, 0.8f }, { Slot::gain, 2.0f },
    };

    for (const auto& [slot, value] : settings)
        p.set (slot, value);
}

/** A short stereo loop for the sample player, written once per test run. */
juce::File getLoopFile()
{
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vexatone-realtime-loop.wav");
        f.deleteFile();
        juce::AudioBuffer<float> loop (2, 22050);

        for (int i = 0; i < loop.getNumSamples(); ++i)
        {
            loop.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
            loop.setSample (1, i, 0.3f * std::sin (0.07f * (float) i));
        }

        juce::WavAudioFormat wav;

        if (auto stream = std::make_unique<juce::FileOutputStream> (f); stream->openedOk())
            if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), 32000.0, 2, 24, {}, 0) })
            {
                stream.release();
                writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
            }

        return f;
    }();

    return file;
}

struct Scenario
{
    juce::String name;
    int channels = 2;
    std::function<void (WatchedProcessor&)> setUp;
    int eventInterval = 0; // blocks between notes; 0 = no notes
    bool holdsAnEvent = false; // the run must end inside a glitch event
};

std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> scenarios;
    const char* modeNames[] { "stutter", "crush", "modulator", "gater", "stretcher", "scatter" };

    for (int mode = 0; mode < 6; ++mode)
    {
        auto chooseMode = [mode] (WatchedProcessor& p)
        {
            p.set (Slot::mode, (float) mode);
            p.set (Slot::amount, 0.7f);
            p.set (Slot::rate, 5.0f);
        };

        // Repeated notes: every event start (slice capture, tape restart) happens on the path.
        scenarios.push_back ({ juce::String (modeNames[mode]) + " triggered", 2, chooseMode, 9 });

        // Held by the latched mode button, as the editor does it.
        scenarios.push_back ({ juce::String (modeNames[mode]) + " held", 2, [chooseMode] (WatchedProcessor& p)
                               {
                                   chooseMode (p);
                                   p.processor->glitchEngaged = true;
                                   p.processor->triggerPending = true;
                               },
                               0, true });
    }

    scenarios.push_back ({ "freeze", 2, [] (WatchedProcessor& p) { p.set (Slot::freeze, 1.0f); p.set (Slot::rate, 2.0f); }, 25, true });
    scenarios.push_back ({ "reverse stutter", 2, [] (WatchedProcessor& p)
                           {
                               p.set (Slot::reverse, 1.0f);
                               p.set (Slot::amount, 1.0f);
                               p.set (Slot::rate, 8.0f);
                           },
                           7 });
    scenarios.push_back ({ "random auto-trigger", 2, [] (WatchedProcessor& p)
                           {
                               p.set (Slot::autoTriggerEnable, 1.0f);
                               p.set (Slot::amount, 1.0f);
                               p.set (Slot::rate, 10.0f);
                               p.set (Slot::mode, 4.0f);
                           } });

    // Everything at once, with host tempo sync and a loaded sample looping into the input.
    auto everything = [] (WatchedProcessor& p)
    {
        engageEveryStage (p);
        p.set (Slot::reverse, 1.0f);
        p.processor->glitchEngaged = true;
        p.processor->triggerPending = true;
        p.processor->syncDivisionIndex = 2;
        static testing_support::FixedTempoPlayHead playHead (132.0);
        p.processor->setPlayHead (&playHead);
        EXPECT_EQ (p.processor->loadSampleFile (getLoopFile()), juce::String());
        EXPECT_TRUE (p.processor->getSampleLoop().isPlaying());
    };

    scenarios.push_back ({ "every stage, held stutter, tempo sync, sample", 2, everything, 11, true });
    scenarios.push_back ({ "every stage, mono", 1, everything, 11, true });
    return scenarios;
}
} // namespace

//==============================================================================
TEST (AudioThreadSafety, TheCountersSeeAllocationsAndLockWaitsOnTheirThreadOnly)
{
    {
        const ScopedAllocationCounter counter;
        auto values = std::make_unique<std::vector<float>> (64);
        // Seen by the optimiser as used, so the pair of allocations cannot be elided.
        asm volatile ("" : : "g"(values->data()) : "memory");
        values.reset();
        EXPECT_GE (counter.getCount(), 2u);
    }

    if (! ScopedLockWaitCounter::isAvailable())
        GTEST_SKIP() << "RealtimeSanitizer intercepts the lock functions in this build";

    const ScopedLockWaitCounter counter;
    juce::CriticalSection section;
    std::mutex mutex;
    std::shared_mutex sharedMutex;

    {
        const juce::ScopedLock lock (section);
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const std::shared_lock<std::shared_mutex> lock (sharedMutex);
    }

    EXPECT_EQ (counter.getCount(), 3u);

    std::thread other ([&] { const juce::ScopedLock lock (section); });
    other.join();
    EXPECT_EQ (counter.getCount(), 3u);

    // A spin lock's single try is the one lock the audio path may touch; it never waits.
    juce::SpinLock spin;
    EXPECT_TRUE (spin.tryEnter());
    spin.exit();
    EXPECT_EQ (counter.getCount(), 3u);
}

TEST (AudioThreadSafety, ProcessBlockNeitherAllocatesNorWaitsForALockInAnyMode)
{
    for (const auto& scenario : makeScenarios())
    {
        SCOPED_TRACE (scenario.name.toStdString());
        WatchedProcessor p (48000.0, 256, scenario.channels);
        scenario.setUp (p);

        // Warm-up: the first blocks may take what the processor builds lazily.
        p.run (16, 0);
        p.resetCounts();

        // About two seconds, so long events end and start again within the run.
        p.run (400, scenario.eventInterval);

        EXPECT_EQ (p.allocations, 0u);
        EXPECT_EQ (p.lockWaits, 0u);
        EXPECT_EQ (p.nonFiniteSamples, 0u);

        if (scenario.holdsAnEvent)
        {
            EXPECT_TRUE (p.processor->getGlitchEngine().isEventActive());
        }

        p.processor->setPlayHead (nullptr);
    }
}

TEST (AudioThreadSafety, AnyBlockSizeAtAnySampleRateGivesFiniteOutput)
{
    for (const auto rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto blockSize : { 0, 1, 7, 4096 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (blockSize));
            WatchedProcessor p (rate, blockSize, 2);
            engageEveryStage (p);
            p.processor->glitchEngaged = true;
            p.processor->triggerPending = true;

            // A quarter of a second (or, for empty blocks, as many calls), with notes throughout.
            const auto numBlocks = blockSize == 0 ? 500 : juce::jmax (1, (int) (0.25 * rate) / blockSize);
            p.run (numBlocks, juce::jmax (1, numBlocks / 10));
            EXPECT_EQ (p.nonFiniteSamples, 0u);

            // Whatever came before, ordinary blocks carry the signal on.
            p.buffer.setSize (2, 512);
            p.run (8, 0);
            EXPECT_EQ (p.nonFiniteSamples, 0u);
            EXPECT_GT (p.buffer.getMagnitude (0, 512), 0.0f);
        }
    }
}

TEST (AudioThreadSafety, SelectingProgramsOnTheAudioThreadNeitherAllocatesNorWaitsForALock)
{
    WatchedProcessor p (48000.0, 256, 2);
    auto& processor = *p.processor;

    /** What the host hears: parameter changes and program changes, on the message thread. */
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                ++programChanges;
        }

        int parameterChanges = 0, programChanges = 0;
    } host;

    processor.addListener (&host);

    // Notes only: a controller value on its way to its parameter may land after a program
    // selected in the same moment, which would make the end state below a matter of timing.
    p.eventMidi.clear();
    p.eventMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);

    p.run (16, 0);
    p.resetCounts();

    const auto numPrograms = processor.getNumPrograms();
    std::size_t selectionAllocations = 0, selectionLockWaits = 0;
    std::atomic<bool> finished { false };

    // The host's audio thread selects every program in turn between blocks with notes, while
    // the message thread runs its timers, which tell the host about each change.
    std::thread audioThread ([&]
    {
        for (int round = 0; round < 3 * numPrograms; ++round)
        {
            {
                const ScopedAllocationCounter allocationCounter;
                const ScopedLockWaitCounter lockWaitCounter;
                realtime_testing::selectProgramOnAudioThread (processor, (round * 5) % numPrograms);
                selectionAllocations += allocationCounter.getCount();
                selectionLockWaits += lockWaitCounter.getCount();
            }

            p.run (6, 2);
        }

        realtime_testing::selectProgramOnAudioThread (processor, numPrograms - 1);
        p.run (2, 0);
        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    audioThread.join();

    EXPECT_EQ (selectionAllocations, 0u);
    EXPECT_EQ (selectionLockWaits, 0u);
    EXPECT_EQ (p.allocations, 0u);
    EXPECT_EQ (p.lockWaits, 0u);
    EXPECT_EQ (p.nonFiniteSamples, 0u);

    // The last program holds: slots, parameters, and the program the host reads back.
    const auto expected = FactoryPresets::getSlotValues (numPrograms - 1);
    EXPECT_EQ (processor.getCurrentProgram(), numPrograms - 1);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (auto* parameter = processor.getParameterForSlot (slot))
            EXPECT_NEAR (processor.getSlotValue (slot), parameter->convertFrom0to1 (parameter->convertTo0to1 (expected[(size_t) slot])), 1.0e-4f) << slot;
        else
            EXPECT_EQ (processor.getSlotValue (slot), expected[(size_t) slot]) << slot;
    }

    // The host heard of it from the message thread, within its timer's period.
    host.parameterChanges = host.programChanges = 0;
    processor.setCurrentProgram (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GE (host.parameterChanges, numHostParameters);
    EXPECT_EQ (host.programChanges, 1);

    processor.removeListener (&host);
}

#if VEXATONE_REALTIME_SANITIZER
// Run on purpose by scripts/check-realtime.sh, which expects exactly this one report: proof that
// the sanitizer watches the audio path at all.
TEST (RealtimeSanitizerCanary, DISABLED_ReportsAnAllocationOnTheAudioPath)
{
    realtime_testing::allocateOnAudioThread();
}
#endif
