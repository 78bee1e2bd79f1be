#include "tools/MidiFileNotes.h"

#include <algorithm>
#include <cmath>

juce::String MidiFileNotes::read (const juce::File& file, std::vector<juce::MidiMessage>& notes)
{
    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return "cannot open " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();

    juce::MidiFile midiFile;

    if (! midiFile.readFrom (stream, false))
        return file.getFullPathName() + " is not a readable standard MIDI file";

    const auto unusableDivision = file.getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)";

    // No ticks per beat: JUCE leaves the times in ticks, so they would be taken as seconds.
    if (midiFile.getTimeFormat() == 0)
        return unusableDivision;

    midiFile.convertTimestampTicksToSeconds();
    std::vector<juce::MidiMessage> found;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        for (const auto* event : *midiFile.getTrack (t))
        {
            if (! event->message.isNoteOnOrOff())
                continue;

            // No ticks per SMPTE frame divides by zero: every time after the first tick is
            // infinite, and no note can be placed.
            const auto seconds = event->message.getTimeStamp();

            if (! std::isfinite (seconds))
                return unusableDivision;

            found.push_back (event->message);
            found.back().setTimeStamp (std::max (0.0, seconds));
        }
    }

    notes.insert (notes.end(), found.begin(), found.end());
    return {};
}
