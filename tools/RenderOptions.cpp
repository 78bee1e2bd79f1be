/*
 * Turns the command line into a RenderOptions value and builds the help text. parse() walks the
 * arguments once, storing each option as it goes and collecting bare words as file names; checks
 * that involve several arguments wait until the walk is over. Text goes through parseNumber,
 * parseInteger or parseAssignment, which share one strict conversion that refuses leftovers after
 * the number. Errors travel as strings, and an empty one means success. Parameter ranges and names
 * come from the parameter table and preset names from FactoryPresets, for the checks, the error
 * messages and the help alike.
 */
#include "tools/RenderOptions.h"

#include "engine/FactoryPresets.h"
#include "engine/ParameterTable.h"
#include "services/AssistantSettingsFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace vexatone;

namespace
{
// Gives null for an ID the table does not have, so callers must test the result. The raw pointer
// passed on points into id's own storage, which outlives the call.
const ParameterSpec* findSpec (const juce::String& id)
{
    return findParameterSpec (id.toRawUTF8());
}

/** The number the whole text stands for (white space around it aside) as the C library's
    convert reads it, or nothing when the text is empty, has more after the number or is out of
    the type's range. */
template <typename Convert>
auto parseWhole (const juce::String& text, Convert convert) -> std::optional<decltype (convert ("", nullptr))>
{
    const auto trimmed = text.trim();

    // Later code relies on this: with non-empty text, a conversion that finds no digits leaves end
    // at the start, which can't equal the end of the text, so "abc" is refused by the same test as
    // "12abc".
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // The C conversions set errno on a range error but do not clear it on success, so a value left
    // by an earlier call would otherwise make a good number look out of range.
    errno = 0;
    const auto value = convert (utf8.c_str(), &end);

    // For "4.5x", strtod stops at the x, one character short of the end, so the text is refused.
    // Comparing with size() also refuses text with a null character inside it.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE)
        return std::nullopt;

    return value;
}

/** A named value of a parameter, by its name (letter case ignored), as its index or number. */
std::optional<float> valueOfName (const ParameterSpec& spec, const juce::String& text)
{
    // A floating parameter's names are spread evenly from 0 to 1, first and last included: with
    // four names, index 2 gives 2 / 3 = 0.667. For other kinds the names sit on consecutive whole
    // numbers from minValue, so with minValue 1 the third name gives 3.
    for (int i = 0; i < spec.valueNames.count; ++i)
        if (text.equalsIgnoreCase (spec.valueNames[i]))
            return spec.kind == ParameterKind::floating ? (float) i / (float) (spec.valueNames.count - 1)
                                                        : spec.minValue + (float) i;

    return std::nullopt;
}

juce::String namesOf (const ParameterSpec& spec)
{
    juce::StringArray names;

    // For parameters that are not floating, the printed number is the value itself, counted from
    // minValue as in valueOfName; for floating ones it is the position in the list.
    for (int i = 0; i < spec.valueNames.count; ++i)
        names.add (juce::String (spec.kind == ParameterKind::floating ? i : (int) spec.minValue + i) + " " + spec.valueNames[i]);

    return names.joinIntoString (", ");
}

juce::String listOfIds()
{
    juce::StringArray ids;

    for (const auto& spec : parameterSpecs)
        ids.add (spec.id);

    return ids.joinIntoString (", ");
}

// An empty result means the word was not understood, which differs from a false one. Callers must
// test has_value() before reading it, since an optional holding false still counts as set.
std::optional<bool> parseSwitch (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();

    if (t == "1" || t == "true" || t == "on" || t == "yes")
        return true;
    if (t == "0" || t == "false" || t == "off" || t == "no")
        return false;

    return std::nullopt;
}

juce::File fileFromArgument (const juce::String& path)
{
    // getChildFile returns an absolute path unchanged and resolves a relative one against the
    // current directory. Empty text would give the directory itself, which is why the callers
    // refuse blank names first.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String listOfPresets()
{
    juce::StringArray names;

    for (int i = 0; i < FactoryPresets::numPresets; ++i)
        names.add (juce::String (i) + " " + FactoryPresets::getName (i));

    return names.joinIntoString (", ");
}

juce::String describeRange (const ParameterSpec& spec)
{
    // A switch is described apart from the rest because parseSwitch reads it, and that takes words
    // rather than a range.
    if (spec.kind == ParameterKind::boolean)
        return "0 or 1";

    auto text = juce::String (spec.minValue) + " to " + juce::String (spec.maxValue);

    if (juce::String (spec.unit).isNotEmpty())
        text << " " << spec.unit;

    return text;
}
} // namespace

//==============================================================================
std::optional<double> RenderOptions::parseNumber (const juce::String& text)
{
    const auto value = parseWhole (text, [] (const char* start, char** end)
                                   { return std::strtod (start, end); });

    // strtod also reads "inf" and "nan". A NaN would slip through range checks written as "less
    // than minimum or greater than maximum", because both comparisons are false, so it is stopped
    // here for every caller.
    if (value.has_value() && ! std::isfinite (*value))
        return std::nullopt;

    return value;
}

std::optional<juce::int64> RenderOptions::parseInteger (const juce::String& text)
{
    // Base 10 is fixed, so "010" is ten, while "0x10" stops at the x and is refused. "4.0" is
    // refused too, as the conversion stops at the point.
    return parseWhole (text, [] (const char* start, char** end)
                       { return (juce::int64) std::strtoll (start, end, 10); });
}

// Writes to assignment only at the very end, so a failed parse leaves it untouched.
juce::String RenderOptions::parseAssignment (const juce::String& text, Assignment& assignment)
{
    if (! text.containsChar ('='))
        return "--set needs ID=VALUE, got '" + text + "'";

    // Only the first "=" separates, so in "a=b=c" the ID is "a" and the value text "b=c".
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto* spec = findSpec (id);

    if (spec == nullptr)
        return "unknown parameter '" + id + "' in --set; the IDs are: " + listOfIds();

    float value = 0.0f;

    // The order of the cases matters: a switch accepts only its own words, and names are tried
    // before numbers, so a name made of digits would win over the number it spells.
    if (spec->kind == ParameterKind::boolean)
    {
        const auto on = parseSwitch (valueText);

        if (! on.has_value())
            return "--set " + id + " takes 0 or 1 (or on/off), got '" + valueText + "'";

        value = *on ? 1.0f : 0.0f;
    }
    else if (const auto named = valueOfName (*spec, valueText.trim()))
    {
        value = *named;
    }
    else
    {
        const auto number = parseNumber (valueText);

        if (! number.has_value())
            return "--set " + id + " needs a number" + (spec->hasValueNames() ? " or one of its names" : "") + ", got '"
                   + valueText + "'";

        // The range is tested on the double as typed, before it is narrowed to float, and before
        // the whole-number test, so an out-of-range fraction gets the range message.
        if (! spec->accepts (*number))
            return "--set " + id + "=" + valueText + " is outside its range, " + describeRange (*spec);

        // Whole means equal to its own floor: 3 and 3.0 pass, 3.5 does not. Refusing it avoids
        // rounding the value silently.
        if (spec->kind != ParameterKind::floating && *number != std::floor (*number))
            return "--set " + id + " takes a whole number, got '" + valueText + "'";

        value = (float) *number;
    }

    assignment.id = id;
    assignment.value = value;
    return {};
}

//==============================================================================
juce::String RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    // Bare words are only collected during the walk, so options may stand before, between or after
    // the two file names.
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        std::optional<juce::String> inlineValue;

        // --name=value is the same as --name value.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }

        // Reads the inline value if there is one, even an empty one as in "--midi=", else the next
        // argument. Raising the loop's own i makes the walk skip that argument. It is taken as it
        // stands, dash or not, which lets "--seed -5" work.
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (inlineValue.has_value())
            {
                value = *inlineValue;
                return true;
            }

            if (i + 1 >= arguments.size())
                return false;

            value = arguments[++i];
            return true;
        };

        // Blank names are caught before they can resolve to the current directory. On an error,
        // file keeps its former value.
        auto takeFile = [&] (juce::File& file, juce::String& error)
        {
            juce::String path;

            if (! takeValue (path))
                error = argument + " needs a file name";
            else if (path.trim().isEmpty())
                error = argument + " needs a file name, got an empty one";
            else
                file = fileFromArgument (path);
        };

        // Both ends of the range are allowed, and seconds is written only when the text passes, so
        // a caller's default survives an error.
        auto takeSeconds = [&] (double& seconds, double maximum, juce::String& error)
        {
            juce::String text;

            if (! takeValue (text))
            {
                error = argument + " needs a time in seconds";
                return;
            }

            const auto number = parseNumber (text);

            if (! number.has_value() || *number < 0.0 || *number > maximum)
                error = argument + " needs a time from 0 to " + juce::String (maximum) + " seconds, got '" + text + "'";
            else
                seconds = *number;
        };

        // For flags, which never consume the next argument: "--freeze=1" is an error, while in
        // "--freeze 1" the 1 counts as a file name.
        auto refuseValue = [&]() -> juce::String
        {
            return inlineValue.has_value() ? argument + " takes no value" : juce::String();
        };

        juce::String error;

        if (argument == "--help" || argument == "-h")
        {
            options.showHelp = true;
        }
        else if (argument == "--set")
        {
            juce::String text;
            Assignment assignment;

            if (! takeValue (text))
                error = "--set needs ID=VALUE";
            else
                error = parseAssignment (text, assignment);

            // Assignments pile up in the order given, repeats of an ID included. Their place
            // relative to other options is not recorded, so "--set" before or after "--preset"
            // parses to the same result.
            if (error.isEmpty())
                options.assignments.push_back (assignment);
        }
        else if (argument == "--preset")
        {
            juce::String text;

            // The lookup result is stored and tested in one step. A negative number means not
            // found, and the error then ends the parse; the check after the loop reads a negative
            // preset as none chosen.
            if (! takeValue (text))
                error = "--preset needs a preset name or number";
            else if ((options.preset = FactoryPresets::find (text)) < 0)
                error = "unknown preset '" + text + "'; the presets are: " + listOfPresets();
        }
        else if (argument == "--bpm")
        {
            juce::String text;
            const auto ok = takeValue (text);
            const auto bpm = ok ? parseNumber (text) : std::nullopt;

            // has_value() must come first, as it guards the reads of *bpm and also covers a
            // missing value, for which the message leaves out the "got" part.
            if (! bpm.has_value() || *bpm < 20.0 || *bpm > 999.0)
                error = "--bpm needs a tempo from 20 to 999 beats per minute" + (ok ? ", got '" + text + "'" : juce::String());
            else
                options.bpm = *bpm;
        }
        else if (argument == "--trigger")
        {
            double seconds = 0.0;
            // Only a fixed upper limit applies here, because the input's length is unknown until
            // the file is opened.
            takeSeconds (seconds, 1.0e7, error);

            if (error.isEmpty())
                options.triggerSeconds.push_back (seconds);
        }
        else if (argument == "--tail")
        {
            takeSeconds (options.tailSeconds, maxTailSeconds, error);
        }
        else if (argument == "--block")
        {
            juce::String text;
            const auto ok = takeValue (text);
            const auto size = ok ? parseInteger (text) : std::nullopt;

            // The limits are tested on the 64-bit number, before the cast to int. Otherwise
            // 4294967297 would wrap to 1 and pass.
            if (! size.has_value() || *size < 1 || *size > maxBlockSize)
                error = "--block needs a whole number of samples from 1 to " + juce::String (maxBlockSize)
                        + (ok ? ", got '" + text + "'" : juce::String());
            else
                options.blockSize = (int) *size;
        }
        else if (argument == "--bits")
        {
            juce::String text;
            const auto ok = takeValue (text);
            const auto bits = ok ? parseInteger (text) : std::nullopt;

            if (! bits.has_value() || (*bits != 16 && *bits != 24 && *bits != 32))
                error = "--bits takes 16, 24 or 32" + (ok ? ", got '" + text + "'" : juce::String());
            else
                options.bitsPerSample = (int) *bits;
        }
        else if (argument == "--seed")
        {
            juce::String text;
            const auto ok = takeValue (text);
            const auto seed = ok ? parseInteger (text) : std::nullopt;

            // Any number that fits 64 bits is a valid seed, negative ones and zero included, so
            // the only test is whether one was read.
            if (! seed.has_value())
                error = "--seed needs a whole number" + (ok ? ", got '" + text + "'" : juce::String());
            else
                options.seed = *seed;
        }
        else if (argument == "--freeze")
        {
            error = refuseValue();
            options.freeze = true;
        }
        else if (argument == "--latch")
        {
            error = refuseValue();
            options.latch = true;
        }
        else if (argument == "--midi")
            takeFile (options.midiFile, error);
        else if (argument == "--sample")
            takeFile (options.sampleFile, error);
        else if (argument == "--state")
            takeFile (options.stateFile, error);
        else if (argument == "--save-state")
            takeFile (options.saveStateFile, error);
        else if (argument == "--api-key-file")
            takeFile (options.apiKeyFile, error);
        else if (argument == "--describe")
        {
            juce::String text;

            // Trimming serves the emptiness test only; the description is stored with its white
            // space.
            if (! takeValue (text) || text.trim().isEmpty())
                error = "--describe needs a description of the sound";
            else
                options.description = text;
        }
        else if (argument == "--gemini-host" || argument == "--ollama-url")
        {
            juce::String text;

            if (! takeValue (text) || ! (text.startsWith ("http://") || text.startsWith ("https://")))
                error = argument + " needs an http:// or https:// address";
            else
                (argument == "--gemini-host" ? options.geminiHost : options.ollamaUrl) = text;
        }
        else if (argument == "--ollama-model")
        {
            juce::String text;

            // The name is stored in its normalised form, and the emptiness test is made on that
            // form, so text that normalises to nothing is refused as well.
            if (! takeValue (text) || (options.ollamaModel = AssistantSettingsFile::normaliseModel (text)).isEmpty())
                error = "--ollama-model needs the name of a model the Ollama server runs";
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            // Must stay after all known options. A lone "-" is too short to match and becomes a
            // file name; a file whose name starts with a dash can be given as "./-name.wav".
            error = "unknown option '" + argument + "' (see --help)";
        }
        else
        {
            positional.add (argument);
        }

        // The first error ends the walk. Options read before it are already stored, so after a
        // non-empty result the caller should not use the options.
        if (error.isNotEmpty())
            return error;
    }

    // Help excuses missing file names and the conflict below, but comes after the loop, so a bad
    // option elsewhere on the line is still reported.
    if (options.showHelp)
        return {};

    // A default-constructed File stands for an option that was not given.
    if (options.preset >= 0 && options.stateFile != juce::File())
        return "--preset and --state both set every value; give one of them";

    if (positional.size() != 2)
        return positional.size() < 2 ? "needs an input file and an output file (see --help)"
                                     : "too many file names: '" + positional[2] + "' (see --help)";

    // "in.wav" followed by an empty quoted argument passes the count above, but would resolve to
    // the current directory below.
    if (positional[0].trim().isEmpty() || positional[1].trim().isEmpty())
        return "the input and output file names must not be empty";

    options.input = fileFromArgument (positional[0]);
    options.output = fileFromArgument (positional[1]);

    // The comparison ignores letter case, so "OUT.WAV" passes. Only the last extension counts:
    // "take.mp3.wav" passes too.
    if (! options.output.hasFileExtension ("wav"))
        return "the output is written as WAV, so its name must end in .wav: " + options.output.getFullPathName();

    return {};
}

juce::String RenderOptions::getUsage()
{
    juce::String text;
    // The options, limits and defaults in this text are written by hand, so a change to parse() or
    // to a default in RenderOptions needs the same change here. The parameter and preset lists
    // further down are built from their tables.
    text << "Usage: vexatone-render [options] INPUT OUTPUT.wav\n"
         << "\n"
         << "Runs an audio file (WAV, AIFF, FLAC, Ogg Vorbis, MP3) through the Vexatone effect and\n"
         << "writes the result as a WAV file with the input's sample rate and channels.\n"
         << "\n"
         << "Options:\n"
         << "  --set ID=VALUE       set a parameter in its own units (repeatable), e.g. --set rate=4\n"
         << "  --preset NAME|N      start from a factory preset (listed below), by name or number\n"
         << "  --state FILE         start from a saved state (as \"Save current state...\" writes it)\n"
         << "  --save-state FILE    write the state after the run\n"
         << "  --bpm N              play a transport at N BPM in 4/4 from the first sample (the grid of\n"
         << "                       quantise, the division and the step sequencer); without it the\n"
         << "                       effect's own clock runs at its own tempo (120 BPM unless a state sets it)\n"
         << "  --trigger SECONDS    start a timed glitch event at this time, as a tap on a mode button (repeatable)\n"
         << "  --midi FILE.mid      play a MIDI file's notes: each note-on starts an event, held to its\n"
         << "                       note-off while \"hold\" is on\n"
         << "  --freeze             hold the frozen event for the whole render\n"
         << "  --latch              latch the current mode on, as its button does (event from 0 s)\n"
         << "  --sample FILE        loop a sound file into the input\n"
         << "  --tail SECONDS       render this much silence after the input (default 0)\n"
         << "  --block N            samples per processing block (default 512)\n"
         << "  --seed N             seed the random generator, for repeatable output\n"
         << "  --bits 16|24|32      output sample format: 16 or 24-bit integer, 32-bit float (default)\n"
         << "  --describe TEXT      ask the assistant for settings before rendering\n"
         << "  --api-key-file FILE  the assistant's Gemini key (otherwise a local Ollama server)\n"
         << "  --gemini-host URL    the Gemini service (default https://generativelanguage.googleapis.com)\n"
         << "  --ollama-url URL     the Ollama server (default http://127.0.0.1:11434)\n"
         << "  --ollama-model NAME  the model the Ollama server runs (default gemma4:31b)\n"
         << "  -h, --help           show this text\n"
         << "\n"
         << "Order: preset or state, assistant, --set, --freeze/--latch, then the render. An event starts on the\n"
         << "sample its --trigger time or MIDI note gives, whatever --block is.\n"
         << "\n"
         << "Parameters (ID: range, default), in their own units:\n"
         << "  Hz hertz, ms milliseconds, dB decibels, st semitones; % a share from 0 to 1, which hosts show\n"
         << "  as a percentage. Values with names take the name or its number, e.g. --set step1=STUTTER.\n";

    for (const auto& spec : parameterSpecs)
    {
        // A switch's default is stored as a float but printed as 0 or 1, the form that
        // describeRange shows and "--set" accepts.
        const auto defaultText = spec.kind == ParameterKind::boolean ? juce::String (spec.defaultValue > 0.5f ? 1 : 0)
                                                                     : juce::String (spec.defaultValue);
        // IDs are padded to nine characters to line up the ranges. A longer ID is not cut; it only
        // pushes its own line to the right.
        text << "  " << juce::String (spec.id).paddedRight (' ', 9) << describeRange (spec) << ", " << defaultText
             << "  (" << spec.name << ")\n";

        // The names go on a line of their own, two columns further in than the range. "A third"
        // holds for four names, whose steps are 1 / (4 - 1) apart, so another count needs other
        // wording.
        if (spec.hasValueNames())
            text << "  " << juce::String().paddedRight (' ', 9) << "  " << namesOf (spec)
                 << (spec.kind == ParameterKind::floating ? " (each a third of the range)" : "") << "\n";
    }

    text << "\nPresets (NUMBER: NAME):\n";

    // The numbers start at 0 and are the ones "--preset" takes; padding to two places keeps the
    // names aligned up to 99.
    for (int i = 0; i < FactoryPresets::numPresets; ++i)
        text << "  " << juce::String (i).paddedLeft (' ', 2) << ": " << FactoryPresets::getName (i) << "\n";

    return text;
}
