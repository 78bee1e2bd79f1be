/*
 * Holds the process-wide state behind the fuzz helpers: one scratch folder path that
 * useScratchFolder sets, getScratchFolder hands out and removeScratchFolder deletes from disk.
 * Rigs from makeRig share a fixed sample rate, block size and stereo tone, and the check helpers
 * play or inspect them. A failed check ends in fail, which aborts instead of returning, so callers
 * need no error path.
 */
#include "FuzzEnvironment.h"

#include "services/KeyProtection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

namespace fuzzing
{
namespace
{
    juce::File scratchFolder;
} // namespace

void initialise()
{
    // Never deleted: see skipShutdownAtExit.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);

    useScratchFolder();
}

void skipShutdownAtExit()
{
    // glibc's on_exit passes the status, so a failing exit still fails.
    on_exit ([] (int status, void*)
             {
                 // Exit handlers run in reverse order of registration, so this one acts before
                 // those registered earlier, and _Exit then skips them. _Exit need not write out
                 // buffered streams, hence the flush before it.
                 removeScratchFolder();
                 std::fflush (nullptr);
                 std::_Exit (status); },
             nullptr);
}

void useScratchFolder()
{
    // The time in milliseconds plus a random number keeps processes started together in separate
    // folders.
    scratchFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("vexatone-fuzz-" + juce::String (juce::Time::currentTimeMillis())
                                       + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    scratchFolder.createDirectory();

    KeyProtection::setSecretFolder (scratchFolder.getChildFile ("secret"));
}

void removeScratchFolder()
{
    scratchFolder.deleteRecursively();
}

juce::File getScratchFolder()
{
    return scratchFolder;
}

std::unique_ptr<testing_support::ProcessorRig> makeRig (bool prepare)
{
    testing_support::ProcessorRig::Options options;
    options.sampleRate = 48000.0;
    options.blockSize = 256;
    options.prepare = prepare;
    auto rig = std::make_unique<testing_support::ProcessorRig> (options);

    rig->source = [] (std::int64_t t, int channel)
    {
        // t counts samples, so one cycle lasts about 109 of them (48000 / 440).
        const auto s = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) t / 48000.0f);
        return channel == 0 ? s : -s;
    };

    return rig;
}

std::array<float, vexatone::numSlots> slotValuesOf (const KorvaxProcessor& processor)
{
    std::array<float, vexatone::numSlots> values {};

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        values[(size_t) slot] = processor.getSlotValue (slot);

    return values;
}

void checkPlaysFinite (testing_support::ProcessorRig& rig, int numBlocks)
{
    // Back to the start of the tone, so earlier playing does not shift this input.
    rig.rewindInput();
    const auto note = testing_support::midiOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    check (rig.playCountingNonFinite (numBlocks, note) == 0, "output sample is not finite");
}

void checkSlotsUsable (const testing_support::ProcessorRig& rig)
{
    // An empty text means that no slot was at fault.
    const auto problem = rig.describeUnusableSlots();

    if (problem.isNotEmpty())
        fail (problem);
}

void fail (const juce::String& reason)
{
    std::fprintf (stderr, "\n*** vexatone fuzz check failed: %s\n", reason.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzzing
