// A MIDI file given to the render tool (--midi) is read by the tool's own reader, from a file as
// the tool reads it. It either gives a message, or note-on times that are finite and never
// negative, so that the tool can turn each into a sample position.

#include "FuzzEnvironment.h"

#include "tools/MidiTriggers.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialise();
    fuzzing::skipShutdownAtExit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzing::getScratchFolder().getChildFile ("given.mid");
    fuzzing::check (file.replaceWithData (data, size), "could not write the input file");

    std::vector<double> seconds;
    const auto error = MidiTriggers::read (file, seconds);

    if (error.isNotEmpty())
    {
        // JUCE writes no file for no bytes.
        const auto known = error == file.getFullPathName() + " is not a readable standard MIDI file"
                           || error == file.getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)"
                           || (size == 0 && error.startsWith ("cannot open "));

        if (! known)
            fuzzing::fail ("a refusal without the known message: " + error);

        fuzzing::check (seconds.empty(), "a refused file gave triggers");
        return 0;
    }

    for (const auto s : seconds)
        fuzzing::check (std::isfinite (s) && s >= 0.0, "a note-on time is negative or not a finite number");

    return 0;
}
