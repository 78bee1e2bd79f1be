#include "tools/MidiTriggers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

juce::String MidiTriggers::read (const juce::File& file, std::vector<double>& noteOnSeconds)
{
    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return "cannot open " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();

    juce::MidiFile midiFile;

    if (! midiFile.readFrom (stream, false))
        return file.getFullPathName() + " is not a readable standard MIDI file";

    // No ticks per beat: JUCE leaves the times in ticks, so they would be taken as seconds.
    if (midiFile.getTimeFormat() == 0)
        return file.getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)";

    midiFile.convertTimestampTicksToSeconds();
    std::vector<double> found;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        for (const auto* event : *midiFile.getTrack (t))
        {
            if (! event->message.isNoteOn())
                continue;

            // No ticks per SMPTE frame divides by zero: every time after the first tick is
            // infinite, and no trigger can be placed.
            const auto seconds = event->message.getTimeStamp();

            if (! std::isfinite (seconds))
                return file.getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)";

            found.push_back (std::max (0.0, seconds));
        }
    }

    noteOnSeconds.insert (noteOnSeconds.end(), found.begin(), found.end());
    return {};
}
