#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    What the render tool was asked to do: the command line, checked for form (numbers, ranges,
    parameter IDs) but not yet against the files it names.
*/
struct RenderOptions
{
    /** One host parameter value given on the command line, in the parameter's own units. */
    struct Assignment
    {
        juce::String id;
        float value = 0.0f;
    };

    juce::File input, output;
    std::vector<Assignment> assignments;
    std::vector<double> triggerSeconds;

    juce::File midiFile, sampleFile, stateFile, saveStateFile, apiKeyFile;

    bool freeze = false;
    bool latch = false;
    int blockSize = 512;
    int bitsPerSample = 32;
    double tailSeconds = 0.0;
    std::optional<juce::int64> seed;

    /** A playing transport at this tempo from the first sample, 4/4; 0 for none (the effect's
        own clock at its own tempo stands in). */
    double bpm = 0.0;

    /** A factory program to start from, by index; -1 for none. */
    int preset = -1;

    std::optional<juce::String> description;
    juce::String geminiHost, ollamaUrl, ollamaModel;

    bool showHelp = false;

    static constexpr int maxBlockSize = 65536;
    static constexpr double maxTailSeconds = 3600.0;

    /** Reads a command line (without the program name). Returns an empty string when it is
        usable, otherwise a message naming the wrong argument and why. */
    static juce::String parse (const juce::StringArray& arguments, RenderOptions& options);

    /** The --help text, with the parameter IDs, ranges and defaults the processor offers. */
    static juce::String getUsage();

    /** A whole string as a finite number; nothing may follow it. */
    static std::optional<double> parseNumber (const juce::String& text);

    /** A whole string as a decimal integer. */
    static std::optional<juce::int64> parseInteger (const juce::String& text);

    /** One ID=VALUE checked against the processor's parameter table. */
    static juce::String parseAssignment (const juce::String& text, Assignment& assignment);
};
