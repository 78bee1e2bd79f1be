#pragma once

#include <juce_core/juce_core.h>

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

/** Prints the reason and aborts: libFuzzer saves the input as a crash. */
[[noreturn]] void fail (const juce::String& reason);

inline void check (bool condition, const char* reason)
{
    if (! condition)
        fail (reason);
}
} // namespace fuzzing
