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

    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack (t))
            if (event->message.isNoteOn())
                noteOnSeconds.push_back (std::max (0.0, event->message.getTimeStamp()));

    return {};
}
