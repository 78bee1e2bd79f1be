#include "common/AllocationCounter.h"
#include "common/Scenarios.h"
#include "realtime/AudioPath.h"
#include "realtime/LockWaitCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

using namespace vexatone;
using realtime_testing::ScopedLockWaitCounter;
using testing_support::ProcessorRig;
using testing_support::ScopedAllocationCounter;

namespace
{
/** The rig driven block by block as a host's audio thread drives it, with every processBlock
    call watched for heap allocations and lock waits. */
class WatchedRun
{
public:
    WatchedRun (double rate, int blockSize, int channels) : rig (rate, blockSize, channels)
    {
        rig.loopInput (ProcessorRig::makeTonesAndNoise (rate));

        // As with the editor open: the spectrum frames are worked out on the audio path too.
        processor.addSpectrumReader();

        // Made here, not on the audio path: a note and the three controllers, and nothing.
        eventMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), blockSize / 2);
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 120), juce::jmax (0, blockSize - 1));
        eventMidi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), blockSize / 3);
    }

    /** Runs blocks of the test signal; every eventInterval-th block carries the note and controllers. */
    void run (int numBlocks, int eventInterval)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            rig.fillNextInput();
            auto& midi = eventInterval > 0 && b % eventInterval == 0 ? eventMidi : noMidi;

            {
                const ScopedAllocationCounter allocationCounter;
                const ScopedLockWaitCounter lockWaitCounter;
                realtime_testing::processOnAudioThread (*rig.processor, rig.buffer, midi);
                allocations += allocationCounter.getCount();
                lockWaits += lockWaitCounter.getCount();
            }

            nonFiniteSamples += (std::size_t) rig.countNonFiniteInBuffer();
        }
    }

    /** Forgets what the warm-up did. */
    void resetCounts() { allocations = lockWaits = nonFiniteSamples = 0; }

    ProcessorRig rig;
    KorvaxProcessor& processor = *rig.processor;
    juce::MidiBuffer eventMidi, noMidi;

    std::size_t allocations = 0, lockWaits = 0, nonFiniteSamples = 0;
};
} // namespace

//==============================================================================
TEST (AudioThreadSafety, TheCountersSeeAllocationsAndLockWaitsOnTheirThreadOnly)
{
    {
        const ScopedAllocationCounter counter;
        auto values = std::make_unique<std::vector<float>> (64);
        // Seen by the optimiser as used, so the pair of allocations cannot be elided.
        asm volatile(""
                     :
                     : "g"(values->data())
                     : "memory");
        values.reset();
        // JUCE's HeapBlock calls the C allocator directly.
        juce::HeapBlock<float> raw;
        raw.malloc (64);
        asm volatile(""
                     :
                     : "g"(raw.get())
                     : "memory");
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

    std::thread other ([&]
                       { const juce::ScopedLock lock (section); });
    other.join();
    EXPECT_EQ (counter.getCount(), 3u);

    // A spin lock's single try is the one lock the audio path may touch; it never waits.
    juce::SpinLock spin;
    EXPECT_TRUE (spin.tryEnter());
    spin.exit();
    EXPECT_EQ (counter.getCount(), 3u);
}

TEST (AudioThreadSafety, ProcessBlockNeitherAllocatesNorWaitsForALockInAnyScenario)
{
    // Every named scenario: the defaults, each stage alone, every glitch path, the whole chain.
    for (const auto& scenario : testing_support::allScenarios())
    {
        SCOPED_TRACE (scenario.name.toStdString());
        WatchedRun p (48000.0, 256, scenario.numChannels);
        scenario.apply (p.rig);

        if (scenario.playsASample)
        {
            EXPECT_TRUE (p.processor.getSampleLoop().isPlaying());
        }

        // Warm-up: the first blocks may take what the processor builds lazily.
        p.run (16, 0);
        p.resetCounts();

        // About two seconds, so long events end and start again within the run.
        p.run (400, scenario.blocksBetweenNotes);

        EXPECT_EQ (p.allocations, 0u);
        EXPECT_EQ (p.lockWaits, 0u);
        EXPECT_EQ (p.nonFiniteSamples, 0u);

        if (scenario.holdsAnEvent)
        {
            EXPECT_TRUE (p.processor.getGlitchEngine().isEventActive());
        }
    }
}

TEST (AudioThreadSafety, AnyBlockSizeAtAnySampleRateGivesFiniteOutput)
{
    for (const auto rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto blockSize : { 0, 1, 7, 4096 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (blockSize));
            WatchedRun p (rate, blockSize, 2);
            testing_support::engageEveryStage (p.rig);
            p.rig.latchModeButton();

            // A quarter of a second (or, for empty blocks, as many calls), with notes throughout.
            const auto numBlocks = blockSize == 0 ? 500 : juce::jmax (1, (int) (0.25 * rate) / blockSize);
            p.run (numBlocks, juce::jmax (1, numBlocks / 10));
            EXPECT_EQ (p.nonFiniteSamples, 0u);

            // Whatever came before, ordinary blocks carry the signal on.
            p.rig.buffer.setSize (2, 512);
            p.run (8, 0);
            EXPECT_EQ (p.nonFiniteSamples, 0u);
            EXPECT_GT (p.rig.buffer.getMagnitude (0, 512), 0.0f);
        }
    }
}

TEST (AudioThreadSafety, SelectingProgramsOnTheAudioThreadNeitherAllocatesNorWaitsForALock)
{
    WatchedRun p (48000.0, 256, 2);
    auto& processor = p.processor;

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
        finished = true; });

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

    const auto division = (int) expected[(size_t) Slot::division];

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // A division sets the rate from the tempo: the own tempo here, with no host.
        if (slot == Slot::rate && division > 0)
            EXPECT_NEAR (processor.getSlotValue (slot), expected[(size_t) Slot::ownTempo] / 60.0f / divisionBeats[division], 1.0e-4f);
        else if (auto* parameter = processor.getParameterForSlot (slot))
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
