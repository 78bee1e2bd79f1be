// A dropped sound file is read by whichever decoder claims its extension, so every input is
// tried under each extension the formats claim, on a plug-in instance that already plays a sound. A load either succeeds with a usable sound or
// returns a message and leaves the previous sound playing; the audio stays finite either way.
//
// A header may claim far more frames than the file holds; the loader then takes the claimed
// buffer (up to its memory limit, half the machine) and fills what the file lacks with silence.
// Such inputs are not loaded here, so one claim of gigabytes does not end the run.

#include "FuzzEnvironment.h"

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

/** The buffer the loader would take for the file's claimed length, in bytes (0 if no reader). */
juce::int64 claimedBufferBytes (const juce::File& file)
{
    // Never deleted, like the processor.
    static auto* formats = []
    {
        auto* manager = new juce::AudioFormatManager();
        manager->registerBasicFormats(); // MP3 included: JUCE_USE_MP3AUDIOFORMAT is on
        return manager;
    }();

    if (file == juce::File())
        return 0;

    const std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (file));

    if (reader == nullptr)
        return 0;

    return juce::jmax ((juce::int64) 0, reader->lengthInSamples) * (reader->numChannels >= 2 ? 2 : 1) * (juce::int64) sizeof (float);
}

constexpr juce::int64 fuzzMemoryBudget = 256 * 1024 * 1024;

/** A small good sound, loaded before each input so that a refused file has one to keep. */
juce::File getPreviousSound()
{
    static const auto file = []
    {
        const auto f = fuzzing::getScratchFolder().getChildFile ("previous.wav");
        juce::AudioBuffer<float> audio (2, 300);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.3f * std::sin (0.07f * (float) i));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (f.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        fuzzing::check (writer != nullptr, "could not write the previous sound");
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return f;
    }();

    return file;
}
/** One instance for the run, as a plug-in takes drop after drop (a new one per input would
    spend most of the time clearing its delay lines). Never deleted: the process ends without
    tearing JUCE down. */
testing_support::ProcessorRig& getRig()
{
    static auto* rig = fuzzing::makeRig (true).release();
    return *rig;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialise();

    // Everything that lives for the run is made before the exit hook, and a first load brings
    // up what JUCE creates on first use (the formats, their readers).
    claimedBufferBytes ({});
    getRig().processor->loadSampleFile (getPreviousSound());
    fuzzing::skipShutdownAtExit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Preparing clears the filters and delays, and the good sound restarts, so a finding
    // repeats from its input alone.
    auto& rig = getRig();
    auto& processor = *rig.processor;
    rig.prepare();
    check (processor.loadSampleFile (getPreviousSound()).isEmpty(), "the previous sound did not load");

    for (auto* extension : { ".wav", ".aif", ".flac", ".ogg", ".mp3" })
    {
        const auto file = fuzzing::getScratchFolder().getChildFile (juce::String ("dropped") + extension);
        check (file.replaceWithData (data, size), "could not write the input file");

        if (claimedBufferBytes (file) > fuzzMemoryBudget)
            continue;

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
            fuzzing::checkPlaysFinite (rig, 1);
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
