#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The notes of a standard MIDI file as the render tool takes them: every note-on and note-off,
    in the file's track order, each stamped with its time in seconds (never negative, always
    finite). */
class MidiFileNotes
{
public:
    /** Appends the file's note-ons and note-offs to notes. Returns an error text, or empty on
        success (then notes may have gained nothing: a file without notes). */
    static juce::String read (const juce::File& file, std::vector<juce::MidiMessage>& notes);
};
