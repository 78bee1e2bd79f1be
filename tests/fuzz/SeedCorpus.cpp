// Writes the fuzzers' starting inputs into <folder>/state, <folder>/sample_file,
// <folder>/assistant_reply, <folder>/midi_file and <folder>/preset_file: real states, small
// sound files made with JUCE's writers (the run script adds an MP3 made with sox), replies of
// both services, MIDI files made with JUCE's writer or by hand, and presets as the preset bar
// saves them. Nothing binary is committed.

#include "FuzzEnvironment.h"
#include "services/PresetLibrary.h"
#include "tests/common/StateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
using testing_support::stateBlobOf;

void writeBytes (const juce::File& file, const void* data, size_t size)
{
    if (! file.replaceWithData (data, size))
        std::cerr << "could not write " << file.getFullPathName() << "\n";
}

void writeStates (const juce::File& folder)
{
    auto rig = fuzzing::makeRig (true);
    auto* processor = rig->processor.get();

    juce::MemoryBlock defaults;
    processor->getStateInformation (defaults);
    writeBytes (folder.getChildFile ("defaults"), defaults.getData(), defaults.getSize());
    writeBytes (folder.getChildFile ("truncated"), defaults.getData(), defaults.getSize() / 2);

    // Every slot away from its default, a key, and the slots without a parameter switched on.
    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        if (auto* parameter = processor->getParameterForSlot (slot))
            processor->setSlotValue (slot, parameter->getNormalisableRange().convertFrom0to1 (0.8f));
        else
            processor->setSlotValue (slot, 1.0f);

    processor->setApiKey ("seed-key");
    juce::MemoryBlock moved;
    processor->getStateInformation (moved);
    writeBytes (folder.getChildFile ("moved"), moved.getData(), moved.getSize());

    const auto crafted = stateBlobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <korvaxstate p2=\"loud\" p5=\"1e39\" p18=\"-7\" "
                                      "p22=\"0.9\" p34=\"1\" apiKey=\"plain key\"/>");
    writeBytes (folder.getChildFile ("crafted"), crafted.getData(), crafted.getSize());
}

void writePresets (const juce::File& folder)
{
    // As the preset bar saves them (into the scratch folder's own preset folder), at the
    // defaults and with a pattern, a division and every switch moved.
    auto rig = fuzzing::makeRig (true);
    auto& processor = *rig->processor;
    PresetLibrary::save ("defaults", processor);

    for (int slot = vexatone::Slot::division; slot < vexatone::numSlots; ++slot)
        processor.setSlotValue (slot, vexatone::slotSpecFor (slot).maxValue);

    processor.setSlotValue (vexatone::Slot::freeze, 1.0f);
    PresetLibrary::save ("moved", processor);

    for (const auto& preset : PresetLibrary::scan().presets)
        preset.file.copyFileTo (folder.getChildFile (preset.file.getFileName()));
}

void writeSound (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                 double rate, int bits, int quality = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                             bits, {}, quality));
    if (writer == nullptr)
    {
        std::cerr << "no " << format.getFormatName() << " writer for " << file.getFileName() << "\n";
        return;
    }

    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void writeSounds (const juce::File& folder)
{
    constexpr double rate = 22050.0;
    constexpr int frames = 441;

    juce::AudioBuffer<float> stereo (2, frames), mono (1, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto s = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / (float) rate);
        stereo.setSample (0, i, s);
        stereo.setSample (1, i, -s);
        mono.setSample (0, i, s);
    }

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    writeSound (wav, folder.getChildFile ("stereo16.wav"), stereo, rate, 16);
    writeSound (wav, folder.getChildFile ("mono24.wav"), mono, rate, 24);
    writeSound (wav, folder.getChildFile ("float32.wav"), mono, rate, 32);
    writeSound (aiff, folder.getChildFile ("stereo16.aif"), stereo, rate, 16);
    writeSound (flac, folder.getChildFile ("stereo16.flac"), stereo, rate, 16);
    writeSound (ogg, folder.getChildFile ("stereo.ogg"), stereo, rate, 16, 0);
}

/** The first byte picks the service and status (bit 0 Gemini, bit 1 an error status); the body follows. */
void writeReply (const juce::File& file, juce::uint8 selector, const juce::String& body)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) selector);
    out.write (body.toRawUTF8(), body.getNumBytesAsUTF8());
    writeBytes (file, out.getData(), out.getDataSize());
}

void writeReplies (const juce::File& folder)
{
    constexpr juce::uint8 ollama = 0, gemini = 1, geminiFailing = 3;

    writeReply (folder.getChildFile ("ollama-wrapped"), ollama,
                R"({"model":"gemma4:31b","response":"Sure: {\"glitchAmount\": 0.8, \"pitchShift\": -5} enjoy","done":true})");
    writeReply (folder.getChildFile ("ollama-every-key"), ollama,
                R"({"response":"{\"glitchAmount\":1,\"glitchRate\":\"880\",\"bitCrushDepth\":true,\"pitchShift\":null,)"
                R"(\"metaFreq\":440,\"metaResonance\":2,\"spatialFreq1\":100,\"spatialFreq2\":5000,\"spatialWidth1\":0.5}"})");
    writeReply (folder.getChildFile ("ollama-two-objects"), ollama,
                R"({"response":"} {\"metaFreq\": 300} and {\"metaFreq\": 9000}"})");
    writeReply (folder.getChildFile ("gemini-text"), gemini,
                R"({"candidates":[{"content":{"parts":[{"text":"{\"metaResonance\": 4.5, \"spatialWidth1\": 1}"}],"role":"model"}}]})");
    writeReply (folder.getChildFile ("gemini-error"), geminiFailing,
                R"({"error":{"code":400,"message":"API key not valid","status":"INVALID_ARGUMENT"}})");
    writeReply (folder.getChildFile ("not-json"), ollama, "<html>502 Bad Gateway</html>");
}
void writeMidiFile (const juce::File& file, const juce::MidiFile& midi)
{
    juce::MemoryOutputStream out;

    if (midi.writeTo (out))
        writeBytes (file, out.getData(), out.getDataSize());
}

void writeMidiFiles (const juce::File& folder)
{
    // One track of notes at 96 ticks a quarter, as a sequencer exports a pattern.
    juce::MidiMessageSequence notes;

    for (int i = 0; i < 8; ++i)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 48.0);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 48.0 + 24.0);
    }

    notes.updateMatchedPairs();
    juce::MidiFile pattern;
    pattern.setTicksPerQuarterNote (96);
    pattern.addTrack (notes);
    writeMidiFile (folder.getChildFile ("pattern.mid"), pattern);

    // A tempo track with changes and a time signature, then a track of notes.
    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (7, 8), 0.0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 960.0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 1920.0);
    juce::MidiFile song;
    song.setTicksPerQuarterNote (480);
    song.addTrack (tempo);
    song.addTrack (notes);
    writeMidiFile (folder.getChildFile ("tempo-changes.mid"), song);

    // SMPTE time (25 frames a second, 40 ticks a frame), set in the header by hand: JUCE's
    // setSmpteTimeFormat shifts a negative number. Then a file with no note at all.
    {
        juce::MemoryOutputStream out;

        if (pattern.writeTo (out) && out.getDataSize() > 13)
        {
            juce::MemoryBlock bytes (out.getData(), out.getDataSize());
            bytes[12] = (char) -25;
            bytes[13] = (char) 40;
            writeBytes (folder.getChildFile ("smpte.mid"), bytes.getData(), bytes.getSize());
        }
    }

    juce::MidiMessageSequence controllers;
    controllers.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0.0);
    juce::MidiFile noNotes;
    noNotes.addTrack (controllers);
    writeMidiFile (folder.getChildFile ("no-notes.mid"), noNotes);

    // Running status and a note-on of velocity 0 (a note-off), written by hand.
    const unsigned char byHand[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                     'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                     0x00, 0x90, 60, 100, 0x30, 62, 100, 0x30, 60, 0,
                                     0x00, 0xff, 0x2f };
    writeBytes (folder.getChildFile ("running-status.mid"), byHand, sizeof (byHand));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vexatone_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    fuzzing::useScratchFolder();

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (auto* name : { "state", "sample_file", "assistant_reply", "midi_file", "preset_file" })
        root.getChildFile (name).createDirectory();

    writeStates (root.getChildFile ("state"));
    writeSounds (root.getChildFile ("sample_file"));
    writeReplies (root.getChildFile ("assistant_reply"));
    writeMidiFiles (root.getChildFile ("midi_file"));
    writePresets (root.getChildFile ("preset_file"));
    fuzzing::removeScratchFolder();
    return 0;
}
