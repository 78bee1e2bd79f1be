// Inputs the fuzzers found, kept as they were found and replayed through the same paths, so the
// fixes and the judgements made about them stay in force.

#include "common/ProcessorRig.h"
#include "common/StateBlob.h"
#include "services/AssistantReply.h"
#include "services/KeyProtection.h"
#include "services/PresetLibrary.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

using testing_support::ProcessorRig;

namespace
{
using testing_support::stateBlobOf;

juce::MemoryBlock fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.getMemoryBlock();
}

/** Loads on another thread and waits a bounded time, so a regression fails instead of hanging
    the run (a stuck thread and its processor are then left behind). Empty when it timed out. */
std::optional<juce::String> loadWithin (const juce::File& file, std::chrono::seconds limit)
{
    struct Job
    {
        std::atomic<bool> finished { false };
        juce::String message;
    };

    auto job = std::make_shared<Job>();
    auto* processor = new KorvaxProcessor();

    std::thread ([processor, file, job]
                 {
        job->message = processor->loadSampleFile (file);
        job->finished = true; })
        .detach();

    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! job->finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    if (! job->finished)
        return {};

    delete processor;
    return job->message;
}

/** A WAV header with any channel count and sample size, and a few bytes of data. */
juce::MemoryBlock wavHeader (int channels, int bits)
{
    juce::MemoryOutputStream out;
    const auto bytesPerFrame = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt (36 + 64);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (64);

    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) i);

    return out.getMemoryBlock();
}

/** A key-protection secret of the test's own, never the user's. */
struct ScratchSecret
{
    ScratchSecret()
    {
        folder.getFile().createDirectory();
        KeyProtection::setSecretFolder (folder.getFile());
    }
    ~ScratchSecret() { KeyProtection::setSecretFolder ({}); }

    juce::TemporaryFile folder;
};

// A FLAC file renamed .mp3, its bytes mutated: JUCE's MP3 decoder reads a damaged frame's side
// information and runs an intensity-stereo band past the channel's 576 values (inside its own
// buffers; see tests/sanitizers/ubsan-ignore.txt).
const char* damagedMp3 =
    "ZkxhQwAAACIQABAAAAFgAAGsWLFlKUpR+wsAAAB3AAAAAA6kQYiuiuhLQDoPphvO0hMQsuZVnG576QEAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAA4CBxQYB8P1gQENAPARdRJ5CGA8Jwak6xBUu9oP/zwnkqzTsCE+hkoAC5hBawVXi2RjF+ZVCBDSZJEPCgV0v/"
    "36UOtXPQbPd/5TAgUliyBZVCiAGBGCH0giilVkHq8Es5TSMXFgRRrEM4ABwdMjUgFhFkhr3bQ00qAoGXAQB7/q2oo87S4miz"
    "KCoDsMkmjErlcjE+5gB0XANKC9e2VbZEZB9GMSlc2hVrWC5q+eIJiQJUkGLvi1s1r8U819xy3HahBKVYhRvWt/n/+BEZMx3+"
    "6YSxytp0ntFOZTod/zqgLd////Jm2f/zwmRGEJUyxhrnjACpSz5gI9hAAZm1AQFqqrsGAljM3qp////+zNxmPVRLYKaFDMgr"
    "wV///9/IK4FPBRcUF4FOCn9N///7/COhDegrYKbCGcG/iGXzThKZJjNOZiBBmQqsS5AhmBGGGYEYwRDGZlsXFrXB67H2WWBp"
    "5L9Hg+D4Pg+DgIAgCAYB8HwfB8CAgCAIQOD4EAAAAWAAAaxYsWUpSlH73ve973cAAAAADqTciK6K6EtAOg+mG87SExCy5lWc"
    "bnvpAQAAAAAAACoAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAH////7chx/H8fx/IxLLAsOBgYGBuHwACAIH"
    "MH/DP0KDCgAJAWElvRsIh0wwdCBVrs047vozUT/S6esLDNzJFQvYAocBF1EnkIYDwnBqTrEFS72g//PCZDsTeSroAs2gALmE"
    "FrBVeLZGMZAhmBGGGYEYwRDGZlsXFrX//////////////////////////////35lUIENJkkQ8KBXS//fpQ61c9Bs93/lMCBS"
    "WLIFlUKIAYEYIfSCKKVWQerwSzlNIxcWBFGsQzgAHB0yNSAWEWSGvdtDTSr//////wEAAAAAAAAJ/////////////8HrsfZZ"
    "YGnk";
} // namespace

TEST (FuzzFindings, FramesTooLargeForTheReadersAreRefusedNotReadForEver)
{
    // JUCE's WAV and AIFF readers go through a frame at a time in a 5760-byte buffer; a frame
    // larger than that is never read, and the read never ends. The AIFF is the fuzzer's: 63233
    // channels of 16 bits.
    const juce::TemporaryFile aiff (".aif"), wavChannels (".wav"), wavBits (".wav");
    const auto aiffBytes = fromBase64 ("Rk9STQAABxJBSUZGQ09NTQAAAAH3AQACErkAEEANrEQAAAAAFd7BYiT2////");
    const auto manyChannels = wavHeader (3000, 16);
    const auto hugeSamples = wavHeader (2, 32000);
    ASSERT_TRUE (aiff.getFile().replaceWithData (aiffBytes.getData(), aiffBytes.getSize()));
    ASSERT_TRUE (wavChannels.getFile().replaceWithData (manyChannels.getData(), manyChannels.getSize()));
    ASSERT_TRUE (wavBits.getFile().replaceWithData (hugeSamples.getData(), hugeSamples.getSize()));

    for (const auto* temporary : { &aiff, &wavChannels, &wavBits })
    {
        const auto& file = temporary->getFile();
        SCOPED_TRACE (file.getFileName());
        const auto message = loadWithin (file, std::chrono::seconds (20));
        ASSERT_TRUE (message.has_value()) << "the load did not return";
        EXPECT_EQ (*message, "Unsupported format: " + file.getFileName());
    }

    // A real multichannel file is still taken, its first two channels kept.
    const juce::TemporaryFile surround (".wav");
    {
        juce::AudioBuffer<float> audio (8, 100);

        for (int ch = 0; ch < 8; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.1f * (float) (ch + 1), 100);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (surround.getFile().createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 8, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 100));
    }

    auto owner = std::make_unique<KorvaxProcessor>();
    ASSERT_EQ (owner->loadSampleFile (surround.getFile()), juce::String());
    EXPECT_EQ (owner->getSampleLoop().getNumChannels(), 2);
    EXPECT_NEAR (owner->getSampleLoop().getBuffer().getSample (1, 50), 0.2f, 1.0e-6f);
}

TEST (FuzzFindings, DamagedMp3LoadsOrIsRefusedAndThePlaybackStaysFinite)
{
    ProcessorRig h (48000.0, 256);
    h.source = [] (std::int64_t, int)
    { return 0.1f; };
    const juce::TemporaryFile scratch (".mp3");
    const auto bytes = fromBase64 (damagedMp3);
    ASSERT_TRUE (scratch.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    const auto message = h.processor->loadSampleFile (scratch.getFile());
    EXPECT_TRUE (message.isEmpty() || message.startsWith ("Unsupported format: ") || message.startsWith ("Empty file: ")) << message;

    EXPECT_EQ (h.playCountingNonFinite (20), 0);
}

TEST (FuzzFindings, AKeyThatNoSaveCouldKeepIsDroppedOnRestore)
{
    // A damaged character reference in a plain key reads as a code point no UTF-8 can carry, or
    // as an over-long encoding; kept, it would change at the next save. The first two are the
    // fuzzer's own inputs.
    const ScratchSecret secret;
    const juce::MemoryBlock blobs[] = {
        fromBase64 ("VkMyIS8DAAA8P3htbCB2ZXJzJW9uPSIyLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8S29ydmF4U3RhdGUgcDA9IjAuODAwMDAwMDQw"
                    "ODkzNTUiIHAyPSIwLjgwMDAwMDAxejkyMDl6OSIgcDM9IjcuMjAwMDAwNzYyOTM5NDUzIiBwND0iMTYwMDQuMCIgcDU9IjE2MDA0"
                    "LjAiIHA2PSIxNjAwNDExOTIwOTI5IiBhcGlLZXk9InZ4KzE6VTd4S3ladHY1N2d0VWxUaHZxeVUrQk1NJiM0bTJVdDlmbkhTL1ZG"
                    "MjhONlo1MG1iTTNFcHV3Q0paVGlZcmtOdCIvPgA="),
        fromBase64 ("VkMyIS8DAAA8P3htbCB2ZXJzJW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8S29ydmF4U3RhdGUgcDA9IjAuODAwMDAwMDQw"
                    "ODkzNTUiIHAyPSIwLjgwMDAwMDAxejkyMDl6OSIgcDM9IjcuMjAwMDAwNzYyOTM5NDUzIiBwND0iMTYwMDQuMCIgcDU9IjE2MDA0"
                    "LjAiIHA2PSIxNjAwNDExOTIwOTI5IiBhcGlLZXk9InZ4KzE6VTd4S3ladHY1N2d0VWxUaHZxeVUrQk1NVS80bTIVFRUVFRUVFRUV"
                    "FRUVFRUVFRUVFRUVFRUVFRUVFRUVMC44MDAwMDAwMSYjMTkyMDkyJSIgcDE9IjguMDE5OTk5NTA0MDg5MzU1IiBwMj0iMC44FRUV"
                    "FRUVFRUVFRUVFRUVFRVVdDlmbkhTL1ZGMjhONlo1MG1iTTNFcHV3Q0paVGlZcmtOdCIvPgA="),
        stateBlobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaxState p3=\"2\" apiKey=\"AIza&#4m2Ut9fnHS/VF\"/>"),
        stateBlobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaxState p3=\"2\" apiKey=\"1&#192092%\" p1=\"8.0195\"/>"),
    };

    for (const auto& blob : blobs)
    {
        auto restored = std::make_unique<KorvaxProcessor>();
        restored->setApiKey ("previous key");
        restored->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (restored->getApiKey(), juce::String());

        // The rest of the state is still taken.
        EXPECT_NE (restored->getSlotValue (vexatone::Slot::pitch), 0.0f);

        juce::MemoryBlock saved;
        restored->getStateInformation (saved);
        auto reloaded = std::make_unique<KorvaxProcessor>();
        reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reloaded->getApiKey(), restored->getApiKey());
    }

    // A plain key of real characters, any script, still loads and survives a save.
    auto plain = std::make_unique<KorvaxProcessor>();
    const auto text = stateBlobOf (juce::String (juce::CharPointer_UTF8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaxState apiKey=\"AIza-\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5\"/>")));
    plain->setStateInformation (text.getData(), (int) text.getSize());
    EXPECT_EQ (plain->getApiKey(), juce::String (juce::CharPointer_UTF8 ("AIza-\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5")));

    juce::MemoryBlock saved;
    plain->getStateInformation (saved);
    auto reloaded = std::make_unique<KorvaxProcessor>();
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reloaded->getApiKey(), plain->getApiKey());
}

TEST (FuzzFindings, ANumberTooLongForTheJsonParserReadsAsTheDoubleItStandsFor)
{
    // Found by the assistant reply target: JUCE's JSON parser gathers a number's whole digits in
    // an int64 without a bound, so a model that answers with 40 digits overflowed it (undefined
    // behaviour) before the value reached the parameter's clamp.
    struct Case
    {
        const char* json;
        const char* key;
        double expected;
    };

    const Case cases[] = {
        { "{\"metaFreq\":4222222222222222222222222222222222222240,\"metaResonance\":2}", "metaFreq", 4.222222e39 },
        { "{\"glitchRate\":-99999999999999999999.5e-10}", "glitchRate", -1.0e10 },
        { "{\"glitchAmount\":123456789012345678}", "glitchAmount", 123456789012345678.0 },
        { "{\"pitchShift\":1e999999}", "pitchShift", std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto reply = vexatone::findReplyObject (c.json);
        ASSERT_TRUE (reply.isObject());
        const auto value = (double) reply.getProperty (c.key, 0.0);

        if (std::isinf (c.expected))
            EXPECT_TRUE (std::isinf (value) || std::abs (value) > 1.0e300);
        else
            EXPECT_NEAR (value / c.expected, 1.0, 1.0e-6);
    }

    // A string of digits stays a string.
    const auto reply = vexatone::findReplyObject ("{\"note\":\"12345678901234567890123456789\",\"metaResonance\":2}");
    EXPECT_EQ (reply.getProperty ("note", {}).toString(), "12345678901234567890123456789");
    EXPECT_EQ ((int) reply.getProperty ("metaResonance", 0), 2);
}

TEST (FuzzFindings, APresetThatNestsAnythingInItsStateLoadsItsAttributesAlone)
{
    // Found by the preset file target: a second state element and a control character nested in
    // the first. JUCE's writer, copying the parsed element into a state, passed a null text on.
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding ("PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4NCg0KPEtvcnZheFN0YXRlIHAwPSIwLjAiIHAxPSIxLjAiIHAyPSIwLjAiIHAzPSIwLjAiIHA0PSIyMDAuMCIgcDU9IjgwMC4wIiBwNj0iMzAwMC4wIg0KICAgPgUKDQo8S29ydmF4U3RhdGUgcDA9IjAuMCIgcDE9IjEuMCIgcDI9IjAuMCIgcDM9IjAuNiIgcDQ9IiIgcDM9IjAuMCIgcDQ9IjIwMC4wIiBwNT0iODAwLjAiIHA2PSIzMDAwLjAiDTI9IjAuMCIgcDM9IjAuMCIgcDQ9JiMiMjAwLjAiIHAyPC9Lb3J2YXhTdGF0ZT4iIHA0PSIwMC4wIiBwcT0iMzAwMC4wIg0KICAgICAgICAgICAgIHA3PSI4MDAwLjAiIHAwLjAiDQogICAgPEtvcnZheFN0YXRlICAgICAgICAgcDFzaW9uPSIyIi8+DQo=");

    const juce::TemporaryFile file (".vxpreset");
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    testing_support::ProcessorRig rig;
    rig.processor->setApiKey ("key in force");
    const auto problem = PresetLibrary::load (file.getFile(), *rig.processor);

    EXPECT_EQ (rig.processor->getApiKey(), "key in force");
    EXPECT_TRUE (rig.describeUnusableSlots().isEmpty()) << rig.describeUnusableSlots();

    if (problem.isEmpty())
    {
        EXPECT_EQ (rig.processor->getSlotValue (vexatone::Slot::bandFreq1 + 2), 3000.0f);
    }
}
