// A dropped sound file is read by whichever decoder claims its extension, so every input is
// tried under each extension the formats claim. A load either succeeds with a usable sound or
// returns a message and leaves the previous sound playing; the audio stays finite either way.

#include "FuzzEnvironment.h"
#include "FuzzProcessing.h"

#include <cmath>

namespace
{
using fuzzing::check;

struct LoadedSound
{
    bool loaded;
    int channels;
    int frames;
    double rate;

    static LoadedSound of (const KorvaxProcessor& p)
    {
        const auto& loop = p.getSampleLoop();
        return { loop.isLoaded(), loop.getNumChannels(), loop.getNumFrames(), loop.getSourceRate() };
    }

    bool operator== (const LoadedSound& o) const
    {
        return loaded == o.loaded && channels == o.channels && frames == o.frames && rate == o.rate;
    }
};

bool isKnownRefusal (const juce::String& message, const juce::File& file)
{
    // JUCE writes no file for no bytes.
    if (! file.existsAsFile())
        return message == "File not found: " + file.getFullPathName();

    for (auto* prefix : { "Unsupported format: ", "Empty file: ", "File too long: ", "Not enough memory to load: " })
        if (message == prefix + file.getFileName())
            return true;

    return false;
}

KorvaxProcessor& getProcessor()
{
    // One processor for the run, as one plug-in instance takes drop after drop. Never deleted:
    // the process ends without tearing JUCE down.
    static auto* processor = fuzzing::makeProcessor (true).release();
    return *processor;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialise();
    getProcessor();
    fuzzing::skipShutdownAtExit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = getProcessor();

    for (auto* extension : { ".wav", ".aif", ".flac", ".ogg", ".mp3" })
    {
        const auto file = fuzzing::getScratchFolder().getChildFile (juce::String ("dropped") + extension);
        check (file.replaceWithData (data, size), "could not write the input file");

        const auto before = LoadedSound::of (processor);
        const auto message = processor.loadSampleFile (file);
        const auto after = LoadedSound::of (processor);

        if (message.isEmpty())
        {
            check (after.loaded && processor.getSampleLoop().isPlaying(), "a successful load is not playing");
            check (after.channels == 1 || after.channels == 2, "a loaded sound has neither one nor two channels");
            check (after.frames > 0, "a loaded sound has no frames");
            check (std::isfinite (after.rate) && after.rate > 0.0, "a loaded sound has no usable rate");

            // The new sound starts at position 0, so this block plays its beginning.
            fuzzing::playAndCheckOutput (processor, 1);
        }
        else
        {
            if (! isKnownRefusal (message, file))
                fuzzing::fail ("a refusal without one of the known messages: " + message);
            check (after == before, "a refused file changed the loaded sound");
        }
    }

    return 0;
}
