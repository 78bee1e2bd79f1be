#pragma once

#include "common/ProcessorRig.h"

#include <juce_core/juce_core.h>

#include <array>

/**
    What every fuzz target needs once per process: JUCE's runtime (the calling thread becomes the
    message thread), a scratch folder of its own that also holds the key-protection secret, and a
    way to stop with a reason that libFuzzer records together with the input.
*/
namespace fuzzing
{
/** JUCE's runtime, kept for the whole process, and the scratch folder. */
void initialise();

/** Call last in LLVMFuzzerInitialize, once the target's long-lived objects exist. libFuzzer
    leaves through exit(); from then on the process ends with that status at once, instead of
    running the destructors of JUCE's statics underneath objects that still use them. */
void skipShutdownAtExit();

/** A fresh folder for the run's files (removed by removeScratchFolder), which also holds the
    key-protection secret: never the user's own. */
void useScratchFolder();
void removeScratchFolder();
juce::File getScratchFolder();

/** The target's long-lived objects (its Rig: processors, a server, files), made on first use
    and never deleted: the process ends without tearing JUCE down. */
template <typename Rig>
Rig& rigOf()
{
    static auto* rig = new Rig();
    return *rig;
}

/** What LLVMFuzzerInitialize does: JUCE's runtime and the scratch folder, then the target's
    Rig, then skipShutdownAtExit. */
template <typename Rig>
int initialiseWith()
{
    initialise();
    rigOf<Rig>();
    skipShutdownAtExit();
    return 0;
}

/** Every working value of a processor, by slot, to compare with after an input. */
std::array<float, vexatone::numSlots> slotValuesOf (const KorvaxProcessor& processor);

/** Prints the reason and aborts: libFuzzer saves the input as a crash. */
[[noreturn]] void fail (const juce::String& reason);

inline void check (bool condition, const char* reason)
{
    if (! condition)
        fail (reason);
}

/** The rig every target plays through: 48 kHz, 256-sample blocks, seeded so that a run
    repeats exactly, and a 440 Hz tone (inverted on the right) as its input. */
std::unique_ptr<testing_support::ProcessorRig> makeRig (bool prepare);

/** Plays blocks of the tone from its start, with a note-on in the first, so a glitch event
    runs with whatever settings the processor holds; fails unless every output sample is finite. */
void checkPlaysFinite (testing_support::ProcessorRig& rig, int numBlocks);

/** Fails unless every working value is a finite number and, once a block has refreshed them,
    every parameter-backed slot lies in its parameter's range. */
void checkSlotsUsable (const testing_support::ProcessorRig& rig);
} // namespace fuzzing
