#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The note-ons of a standard MIDI file as the render tool takes them: one trigger per note-on,
    at its time in seconds (never negative, always finite), in the file's track order. */
class MidiTriggers
{
public:
    /** Appends the note-on times to noteOnSeconds. Returns an error text, or empty on success. */
    static juce::String read (const juce::File& file, std::vector<double>& noteOnSeconds);
};
