// A MIDI file given to the render tool (--midi) is read by the tool's own reader, from a file as
// the tool reads it. It either gives a message, or notes (ons and offs only) whose times are
// finite and never negative, so that the tool can turn each into a sample position.

#include "FuzzEnvironment.h"

#include "tools/MidiFileNotes.h"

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

    std::vector<juce::MidiMessage> notes;
    const auto error = MidiFileNotes::read (file, notes);

    if (error.isNotEmpty())
    {
        // JUCE writes no file for no bytes.
        const auto known = error == file.getFullPathName() + " is not a readable standard MIDI file"
                           || error == file.getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)"
                           || (size == 0 && error.startsWith ("cannot open "));

        if (! known)
            fuzzing::fail ("a refusal without the known message: " + error);

        fuzzing::check (notes.empty(), "a refused file gave notes");
        return 0;
    }

    for (const auto& note : notes)
    {
        fuzzing::check (note.isNoteOnOrOff(), "a note that is neither a note-on nor a note-off");
        fuzzing::check (std::isfinite (note.getTimeStamp()) && note.getTimeStamp() >= 0.0, "a note time is negative or not a finite number");
    }

    return 0;
}
