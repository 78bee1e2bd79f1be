#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/SampleLoop.h"

#include <functional>

/**
    Decodes a whole sound file into memory for the sample loop, on the calling thread.

    The buffer takes channels x frames x 4 bytes, so a file is refused before anything is
    allocated when its frame count does not fit a signed 32-bit number or its buffer would exceed
    the memory limit; the allocation itself never throws. Every refusal is a ready-to-show text.
*/
class SampleDecoder
{
public:
    /** Empty on success, with the sound in result; else the text to show, and result untouched.
        shouldStop, when given, is asked between blocks of the file: once it says true the decode
        gives up and returns a text that nobody is meant to see. */
    static juce::String decode (juce::AudioFormatManager& formats, const juce::File& file,
                                std::size_t maxBufferBytes, SampleLoop::Sound& result,
                                const std::function<bool()>& shouldStop = {});

    /** Half the physical memory: a larger buffer would leave the host little to run in, and on
        an overcommitting system the allocation would succeed only to fail while being filled. */
    static std::size_t getDefaultMemoryLimit();

    /** Adds the formats that registerBasicFormats leaves out on this platform (MP3), once. */
    static void addMissingFormats (juce::AudioFormatManager& formats);
};
