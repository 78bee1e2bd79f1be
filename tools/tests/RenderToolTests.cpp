/*
 * Tests the offline renderer at three levels: command-line parsing alone, whole render jobs run
 * inside the test process, and the built program started as a child process. A typical render test
 * writes seeded noise to a WAV in its own scratch folder, renders it through renderWith, reads the
 * result back and compares it frame by frame with what the input and the settings predict. Where
 * no simple formula exists, ReferenceRender produces the expected file with a plain
 * single-threaded loop, and the two files must match byte for byte. Tests of the assistant talk to
 * a small loopback HTTP server that must be running before its address goes into the arguments.
 * Failure cases check the message and also that no output file is left.
 */
#include "common/ClosedPort.h"
#include "common/StateBlob.h"
#include "engine/FactoryPresets.h"
#include "engine/GlitchEngine.h"
#include "engine/KorvaxProcessor.h"
#include "engine/ParameterTable.h"
#include "tools/RenderJob.h"
#include "tools/RenderOptions.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A scratch folder per test, removed afterwards. */
class ScratchFolder
{
public:
    // A name of its own: ctest runs these tests in parallel processes, which would otherwise
    // pick the same first free name and delete each other's folders.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vexatone-render-test-" + juce::Uuid().toDashedString(), "", false))
    {
        // Choosing a free name creates nothing on disk, so the folder has to be made here before a
        // test can write into it.
        folder.createDirectory();
    }

    // Runs on every way out of a test, including the early return of a failed ASSERT, and takes
    // whatever the render left in the folder with it.
    ~ScratchFolder() { folder.deleteRecursively(); }

    // Builds a path and touches nothing on disk, so it serves equally for fixtures, for outputs
    // still to be written and for names that must not exist. The name may hold several parts, as
    // in "nowhere/out.wav".
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

/** Noise that never repeats, so a replay from the wrong place cannot pass for the right one. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numFrames, juce::int64 seed = 42)
{
    // The fixed seed makes a buffer reproducible: the same sizes and seed give the same samples in
    // every run. The channels are filled one after the other from a single sequence, so left and
    // right differ and a swapped or duplicated channel shows up. Samples lie between -0.5 and 0.5
    // (a draw of 0.75 becomes 0.25), which leaves room for the +6 dB test: 0.5 times 1.995 stays
    // just below full scale.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// Writes a fixture; 32 bits means float samples, so the file holds the buffer without rounding.
// The ASSERT macros return only from this function, which is why it is void, and a failure here is
// recorded while the calling test carries on.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 32)
{
    // A FileOutputStream on an existing file starts at its end, so an old file must go first or
    // the new WAV would be appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    juce::WavAudioFormat wav;
    // The writer takes over the raw stream pointer only if it is created. Until that is known the
    // unique_ptr keeps ownership, so a failed creation still frees the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // From here the writer owns the stream and deletes it; keeping it in the unique_ptr as well
    // would delete it twice. The file is complete once the writer goes out of scope at the end of
    // the function.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// What a test needs to know of a rendered file. The defaults describe a file that could not be
// read: no channels, no samples and a rate of 0.
struct WavContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

// Reads a whole WAV into memory as float. An unreadable or absent file gives the default contents
// rather than an error, so callers check the channel count or length before they index samples;
// with an ASSERT there, a failed render stops the test instead of reading outside the buffer.
WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    // The final true makes the format delete the stream itself if it cannot create a reader, so
    // nothing leaks on the early return below.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return contents;

    // The lengths are narrowed to int, which suits the few seconds of sound these tests write. The
    // buffer must have its final size before the read fills it.
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.isFloat = reader->usesFloatingPointData;
    return contents;
}

/** Parses and runs a command line in-process; the error text, empty on success. */
juce::String renderWith (const juce::StringArray& arguments, std::vector<juce::String>* warnings = nullptr)
{
    // Parse errors come back with the prefix "bad arguments: ", so a test that compares the whole
    // text can tell a rejected command line from a job that failed while running.
    RenderOptions options;

    if (auto error = RenderOptions::parse (arguments, options); error.isNotEmpty())
        return "bad arguments: " + error;

    // The callback has to be in place before run(), since warnings are raised during the run. It
    // holds only a pointer to the caller's vector, which is enough because the job ends with this
    // function. When the caller passes no vector, onWarning stays unset and warnings go unnoticed.
    RenderJob job (options);

    if (warnings != nullptr)
        job.onWarning = [warnings] (const juce::String& w)
        { warnings->push_back (w); };

    return job.run();
}

/** Answers HTTP requests on 127.0.0.1 with one canned JSON reply and keeps the last request. */
class CannedReplyServer final : private juce::Thread
{
public:
    // Port 0 lets the system pick a free port, so tests running in parallel do not collide. The
    // listener is bound before the thread starts, which means getAddress() is valid as soon as the
    // constructor returns and the thread never waits on an unbound socket. The thread starts in
    // the body, after every member has been built.
    explicit CannedReplyServer (juce::String replyBody) : juce::Thread ("canned reply"),
                                                          reply (std::move (replyBody))
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    // The order matters: the flag is raised first, then closing the listener wakes the thread from
    // its wait for a connection, and only then is it joined. Without the close, the thread could
    // sit in that wait until the five seconds ran out. The join has to come before the members are
    // destroyed, because the thread uses them.
    ~CannedReplyServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    // Returns a copy taken under the lock, since the server thread may be storing another request.
    // A request is stored before its reply is sent, so once a client has received the reply, the
    // request is already visible here.
    juce::String getLastRequest() const
    {
        const juce::ScopedLock sl (lock);
        return lastRequest;
    }

private:
    // Serves one connection at a time until the thread is told to stop. Every request gets the
    // same reply with status 200, whatever its path or method, so tests check the path through
    // getLastRequest().
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            // No client means that the listener was closed or failed, and in both cases the thread
            // is finished.
            if (client == nullptr)
                return;

            // Headers, then as many body bytes as Content-Length says.
            juce::MemoryOutputStream received;
            char chunk[4096];

            for (;;)
            {
                // The request may arrive in several pieces, so the end of the headers is looked
                // for again in everything received so far after each read.
                const auto text = received.toString();
                const auto headerEnd = text.indexOf ("\r\n\r\n");

                if (headerEnd >= 0)
                {
                    // The header name is matched without regard to case. Without such a header the
                    // text after it is empty and reads as 0, so a request with no body is complete
                    // at the blank line.
                    const auto length = text.fromFirstOccurrenceOf ("Content-Length:", false, true).getIntValue();

                    // The 4 is the length of the blank-line marker itself. With the marker at 120
                    // and a length of 50, the request is complete at 174 bytes. The position
                    // counts characters and the size counts bytes, which agree as long as the
                    // headers are ASCII.
                    if ((int) received.getDataSize() >= headerEnd + 4 + length)
                        break;
                }

                // A client that goes quiet for five seconds, or a socket error, ends the reading.
                // Whatever arrived is still stored and answered, so a test fails on its own check
                // instead of hanging here.
                if (client->waitUntilReady (true, 5000) != 1)
                    break;

                // The false asks for whatever is available. A read that insisted on a full chunk
                // would block, because the client sends less than 4096 bytes and then waits for
                // its answer.
                const auto n = client->read (chunk, (int) sizeof (chunk), false);

                if (n <= 0)
                    break;

                received.write (chunk, (size_t) n);
            }

            {
                // The lock has a scope of its own so that it is released before the reply is sent;
                // a slow client then never keeps getLastRequest() waiting.
                const juce::ScopedLock sl (lock);
                lastRequest = received.toString();
            }

            // Content-Length counts UTF-8 bytes, not characters, so a reply with accented letters
            // is still announced at its true size. The connection is closed after each answer,
            // which is what the Connection header tells the client.
            const auto response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + juce::String ((int) reply.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + reply;
            client->write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
            client->close();
        }
    }

    juce::StreamingSocket listener;
    // Never changes after construction, so the thread may read it without the lock. The lock
    // guards lastRequest alone.
    const juce::String reply;
    juce::CriticalSection lock;
    juce::String lastRequest;
};

/** The render as one loop on one thread, a block read, processed and written at a time, with
    the settings a command line of --seed, --set, --latch and --trigger gives. */
struct ReferenceRender
{
    // The order of these fields is part of their use: the byte-comparison test fills them by
    // position, as in { seed, settings, latch, triggers, block size, bits, tail }. A new field
    // belongs at the end, or every case there has to change.
    juce::int64 seed = 1;
    std::vector<std::pair<juce::String, float>> settings;
    bool latch = false;
    std::vector<double> triggerSeconds;
    int blockSize = 512;
    int bits = 32;
    double tailSeconds = 0.0;

    // Turns the fields into the matching command line, so one set of values drives both the tool
    // and the reference and the two cannot drift apart. The file names are left for the caller to
    // add.
    juce::StringArray arguments() const
    {
        juce::StringArray args { "--seed", juce::String (seed), "--block", juce::String (blockSize), "--bits", juce::String (bits),
                                 "--tail", juce::String (tailSeconds) };

        for (const auto& [id, value] : settings)
            args.addArray ({ "--set", id + "=" + juce::String (value) });
        for (const auto t : triggerSeconds)
            args.addArray ({ "--trigger", juce::String (t) });
        if (latch)
            args.add ("--latch");

        return args;
    }

    // Renders with the processor directly and writes the file that the job is measured against. It
    // is void because of the ASSERT macros, so a failure ends this function but not the test that
    // called it.
    void render (const juce::File& inputFile, const juce::File& outputFile) const
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
        ASSERT_NE (reader, nullptr);

        // A file with more than two channels is rendered from its first two; one channel stays
        // mono on both input and output.
        const auto numChannels = (int) std::min (2u, reader->numChannels);
        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        KorvaxProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        ASSERT_TRUE (processor.setBusesLayout (buses));
        processor.setPlayConfigDetails (numChannels, numChannels, reader->sampleRate, blockSize);
        processor.setRandomSeed (seed);

        // Settings are matched to the parameter table by ID and given in plain units, so each is
        // converted to the 0 to 1 range that the host interface takes. An ID that is not in the
        // table, or that has no parameter for its slot, is passed over without an error.
        for (const auto& [id, value] : settings)
            for (const auto& spec : vexatone::parameterSpecs)
                if (id == spec.id)
                    if (auto* parameter = processor.getParameterForSlot (spec.slot))
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        processor.glitchEngaged = latch;
        std::vector<juce::int64> triggers;

        // Times become frame numbers by rounding to the nearest: 0.3 s at 48000 Hz is frame 14400.
        for (const auto t : triggerSeconds)
            triggers.push_back ((juce::int64) std::llround (t * reader->sampleRate));
        // A latched render also needs an event to hold, so it gets a trigger on the very first
        // frame.
        if (latch)
            triggers.push_back (0);

        // The block loop walks this list once with an index that only moves forward. An early
        // trigger behind a later one would be reached too late and get a negative offset.
        std::sort (triggers.begin(), triggers.end());

        outputFile.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (outputFile);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) numChannels, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        const auto inputFrames = reader->lengthInSamples;
        // The tail adds silent frames after the input. For 145234 input frames and 0.4 s at 48000
        // Hz the total is 145234 + 19200 = 164434 frames.
        const auto totalFrames = inputFrames + (juce::int64) std::llround (tailSeconds * reader->sampleRate);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        size_t next = 0;
        processor.prepareToPlay (reader->sampleRate, blockSize);

        for (juce::int64 position = 0; position < totalFrames; position += blockSize)
        {
            // The last block is cut to what is left. With 164434 frames in blocks of 512, 321 full
            // blocks cover 164352 and the last one has 82.
            const auto n = (int) std::min ((juce::int64) blockSize, totalFrames - position);
            // Resizes without keeping the old samples and without reallocating, so the shorter
            // last block reuses the memory of the full ones.
            buffer.setSize (numChannels, n, false, false, true);
            // The buffer still holds the output of the previous block, since processing happens in
            // place. Clearing it gives silence both in the tail and in the part of a block that
            // lies past the end of the input.
            buffer.clear();

            if (position < inputFrames)
                reader->read (&buffer, 0, (int) std::min ((juce::int64) n, inputFrames - position), position, true, numChannels > 1);

            midi.clear();

            // Hands over the triggers that fall within this block as offsets from its first frame.
            // Frame 14400 in blocks of 512 belongs to the block that starts at 14336, so its
            // offset is 64. This has to happen before processBlock, which is where the block's
            // sound is made. A trigger at or beyond the total length is never reached.
            for (; next < triggers.size() && triggers[next] < position + n; ++next)
                processor.scheduleTap ((int) (triggers[next] - position));

            processor.processBlock (buffer, midi);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, n));
        }

        processor.releaseResources();
    }
};

/** The stutter slice at a glitch rate: one period of the rate, within the engine's limits. */
int sliceLengthFor (double rate, float glitchRate)
{
    // At 48000 Hz a glitch rate of 10 gives 4800 frames. Rates below 0.5 count as 0.5, which also
    // keeps a rate of 0 from dividing by zero; that would give 96000 frames and is limited to
    // 32768. The comparisons depend on this matching the engine's own slice to the frame.
    return juce::jlimit (1024, 32768, (int) ((float) rate / std::max (glitchRate, 0.5f)));
}

/** Samples of the engine's crossfades (event edges, stutter passes) at a rate. */
int fadeLengthFor (double rate)
{
    // Takes the duration from the engine's constant, so the stretches that tests leave out of
    // their comparisons follow any change to the fade.
    return (int) std::lround (rate * GlitchEngine::fadeSeconds);
}
} // namespace

//==============================================================================
TEST (RenderOptions, RejectsBadArgumentsWithAMessageThatNamesThem)
{
    // One command line and a part of the message it must give. Only a part is compared, so the
    // wording around it can change without touching the table.
    struct Case
    {
        juce::StringArray arguments;
        const char* expectedInMessage;
    };

    // An option without its value stands at the end of the line, because anywhere else it would
    // take the next word as its value. The row with preset 16 relies on the preset numbers ending
    // below 16, so adding a preset with that number means changing it.
    const std::vector<Case> cases {
        { { "in.wav" }, "needs an input file and an output file" },
        { { "in.wav", "out.wav", "third.wav" }, "too many file names: 'third.wav'" },
        { { "in.wav", "out.flac" }, "must end in .wav" },
        { { "--set", "rate=40", "in.wav", "out.wav" }, "rate=40 is outside its range, 0.1 to 10 Hz" },
        { { "--set", "gfb=0.96", "in.wav", "out.wav" }, "gfb=0.96 is outside its range, 0 to 0.95 %" },
        { { "--set", "step1=WOBBLE", "in.wav", "out.wav" }, "needs a number or one of its names, got 'WOBBLE'" },
        { { "--set", "seqlen=0", "in.wav", "out.wav" }, "seqlen=0 is outside its range, 1 to 16" },
        { { "--set", "wobble=1", "in.wav", "out.wav" }, "unknown parameter 'wobble'" },
        { { "--set", "rate", "in.wav", "out.wav" }, "needs ID=VALUE" },
        { { "--set", "rate=fast", "in.wav", "out.wav" }, "needs a number, got 'fast'" },
        { { "--set", "rate=4x", "in.wav", "out.wav" }, "needs a number, got '4x'" },
        { { "--set", "mode=2.5", "in.wav", "out.wav" }, "whole number" },
        { { "--set", "freeze=maybe", "in.wav", "out.wav" }, "takes 0 or 1" },
        { { "--block", "0", "in.wav", "out.wav" }, "--block needs a whole number of samples from 1 to 65536, got '0'" },
        { { "--block", "64.5", "in.wav", "out.wav" }, "--block needs a whole number" },
        { { "--bits", "20", "in.wav", "out.wav" }, "--bits takes 16, 24 or 32, got '20'" },
        { { "--trigger", "-1", "in.wav", "out.wav" }, "--trigger needs a time from 0" },
        { { "--tail", "nan", "in.wav", "out.wav" }, "--tail needs a time from 0 to 3600" },
        { { "--seed", "x", "in.wav", "out.wav" }, "--seed needs a whole number, got 'x'" },
        { { "--freeze=1", "in.wav", "out.wav" }, "--freeze takes no value" },
        { { "--wobble", "in.wav", "out.wav" }, "unknown option '--wobble'" },
        { { "in.wav", "out.wav", "--midi" }, "--midi needs a file name" },
        { { "--describe", " ", "in.wav", "out.wav" }, "--describe needs a description" },
        { { "--ollama-url", "localhost:11434", "in.wav", "out.wav" }, "needs an http:// or https:// address" },
        { { "--preset", "Wobble", "in.wav", "out.wav" }, "unknown preset 'Wobble'; the presets are: 0 Default, 1 " },
        { { "--preset", "16", "in.wav", "out.wav" }, "unknown preset '16'" },
        { { "in.wav", "out.wav", "--preset" }, "--preset needs a preset name or number" },
        { { "--preset", "1", "--state", "s.state", "in.wav", "out.wav" }, "--preset and --state both set every value" },
        { { "--ollama-model", " ", "in.wav", "out.wav" }, "--ollama-model needs the name of a model" },
        { { "in.wav", "out.wav", "--ollama-model" }, "--ollama-model needs the name of a model" },
    };

    for (const auto& c : cases)
    {
        // Fresh options for each row, so a value stored by one command line cannot influence the
        // next.
        RenderOptions options;
        const auto error = RenderOptions::parse (c.arguments, options);
        EXPECT_TRUE (error.contains (c.expectedInMessage))
            << c.arguments.joinIntoString (" ") << " gave: " << error;
    }
}

// Covers the two sides of reading a value: the ends of a range are accepted exactly as written,
// and names are turned into numbers without regard to case.
TEST (RenderOptions, TakesEveryRangeEndAsItIsWrittenAndValuesByName)
{
    // The ends as the help prints them, though most are no exact float: one range check, on the
    // float a value becomes.
    struct Case
    {
        const char* assignment;
        float value;
    };

    // What number a name stands for depends on the parameter. GATER is 3 for mode, which counts
    // from STUTTER at 0, but the step lists begin with "-" at 0, so scatter is 6 there. The values
    // need not be whole either: HPF is 0.5 and BPF is 1 for mtype.
    const Case cases[] = {
        { "rate=0.1", 0.1f },
        { "rate=10", 10.0f },
        { "mres=0.1", 0.1f },
        { "mlfo=0.1", 0.1f },
        { "gfb=0.95", 0.95f },
        { "mres=10", 10.0f },
        { "step1=STUTTER", 1.0f },
        { "step16=scatter", 6.0f },
        { "mode=GATER", 3.0f },
        { "division=1/16", 4.0f },
        { "mtype=BPF", 1.0f },
        { "mtype=HPF", 0.5f },
        { "seqrate=1/32", 2.0f },
        { "seqlen=4", 4.0f },
        { "step2=-", 0.0f },
        { "division=3", 3.0f },
    };

    for (const auto& c : cases)
    {
        RenderOptions options;
        const auto error = RenderOptions::parse ({ "--set", c.assignment, "in.wav", "out.wav" }, options);
        // An ASSERT, because a failed parse may leave the list empty and the next line reads its
        // first entry.
        ASSERT_TRUE (error.isEmpty()) << c.assignment << ": " << error;
        EXPECT_FLOAT_EQ (options.assignments[0].value, c.value) << c.assignment;
    }

    // The help says what each unit means and lists the names.
    const auto usage = RenderOptions::getUsage();
    EXPECT_TRUE (usage.contains ("st semitones"));
    EXPECT_TRUE (usage.contains ("0.1 to 10 Hz"));
    EXPECT_TRUE (usage.contains ("0 STUTTER, 1 CRUSH, 2 MODULATOR, 3 GATER, 4 STRETCHER, 5 SCATTER"));
    EXPECT_TRUE (usage.contains ("0 -, 1 STUTTER"));
}

// One long command line mixes the forms an option can take: value as the next word, value after an
// equals sign, a negative number that must not be read as an option, and flags without a value. In
// "--set=mode=3" only the first equals sign separates the option from its value.
TEST (RenderOptions, ReadsEveryOptionInItsOwnUnits)
{
    RenderOptions options;
    const auto error = RenderOptions::parse ({ "--set", "rate=4", "--set=mode=3", "--set", "freeze=on", "--trigger", "1.5",
                                               "--trigger=0.25", "--block", "64", "--bits", "16", "--seed", "-7",
                                               "--tail", "2", "--latch", "in.wav", "sub/out.WAV" },
                                             options);
    ASSERT_TRUE (error.isEmpty()) << error;

    ASSERT_EQ (options.assignments.size(), 3u);
    EXPECT_EQ (options.assignments[0].id, "rate");
    EXPECT_FLOAT_EQ (options.assignments[0].value, 4.0f);
    EXPECT_FLOAT_EQ (options.assignments[1].value, 3.0f);
    EXPECT_FLOAT_EQ (options.assignments[2].value, 1.0f);
    // Trigger times are kept in the order given, not sorted.
    EXPECT_EQ (options.triggerSeconds, (std::vector<double> { 1.5, 0.25 }));
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.bitsPerSample, 16);
    EXPECT_EQ (options.seed, std::optional<juce::int64> (-7));
    EXPECT_DOUBLE_EQ (options.tailSeconds, 2.0);
    EXPECT_TRUE (options.latch);
    // The command line sets the freeze parameter with --set, which is separate from the --freeze
    // flag. Setting the one must leave the other off.
    EXPECT_FALSE (options.freeze);
    // A relative name is resolved against the current folder, and the ending is accepted in upper
    // case.
    EXPECT_EQ (options.output, juce::File::getCurrentWorkingDirectory().getChildFile ("sub/out.WAV"));

    // Every ID a user can set is listed by --help.
    const auto usage = RenderOptions::getUsage();

    // The line break and indent before the ID and the space after it pin the match to a list
    // entry. An ID that merely begins another one, or appears in running text, does not count.
    for (const auto& spec : vexatone::parameterSpecs)
        EXPECT_TRUE (usage.contains (juce::String ("\n  ") + spec.id + " ")) << spec.id;

    // So is every preset, with the number that also selects it.
    for (int i = 0; i < FactoryPresets::numPresets; ++i)
    {
        const juce::String name (FactoryPresets::getName (i));
        EXPECT_TRUE (usage.contains (juce::String (i) + ": " + name + "\n")) << name;

        // A preset can be chosen by its name, by the name in other letter case and by its number,
        // and all three must lead to the same index.
        for (const auto& text : { name, name.toUpperCase(), juce::String (i) })
        {
            RenderOptions withPreset;
            EXPECT_TRUE (RenderOptions::parse ({ "--preset", text, "in.wav", "out.wav" }, withPreset).isEmpty()) << text;
            EXPECT_EQ (withPreset.preset, i) << text;
        }
    }
}

//==============================================================================
TEST (RenderJob, DryPathComesOutAtTheOutputGainWithTheInputsFormatAndLength)
{
    // The 10007 frames are no multiple of the 100-frame block, so the end of the input falls
    // inside a block. Crush is at full strength on purpose: if any of the processed signal leaked
    // into the dry output, the comparison would fail.
    ScratchFolder scratch;
    const auto input = makeNoise (2, 10007);
    writeWav (scratch / "in.wav", input, 44100.0);

    // Dry/wet 0 leaves only the dry signal, times the output gain: +6 dB is a factor of 10^(6/20).
    const auto error = renderWith ({ "--set", "drywet=0", "--set", "gain=6", "--set", "crush=1", "--block", "100",
                                     "--tail", "0.5", (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });
    ASSERT_TRUE (error.isEmpty()) << error;

    const auto output = readWav (scratch / "out.wav");
    ASSERT_EQ (output.audio.getNumChannels(), 2);
    // Half a second of tail at 44100 Hz is 22050 frames, added to the full length of the input.
    ASSERT_EQ (output.audio.getNumSamples(), 10007 + 22050);
    EXPECT_EQ (output.sampleRate, 44100.0);
    EXPECT_TRUE (output.isFloat);

    const auto gain = std::pow (10.0f, 6.0f / 20.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 10007; ++i)
            ASSERT_NEAR (output.audio.getSample (ch, i), gain * input.getSample (ch, i), 1.0e-6f) << ch << ", " << i;

        // The tail must be exactly silent, not merely quiet, because the dry path has nothing to
        // play after the input ends.
        EXPECT_EQ (output.audio.getMagnitude (ch, 10007, 22050), 0.0f);
    }
}

// Runs a mono file through each sample format with the dry signal only, so the output differs from
// the input by no more than the rounding of the format.
TEST (RenderJob, WritesTheAskedSampleFormatAndKeepsMonoMono)
{
    struct Case
    {
        int bits;
        bool isFloat;
        // The largest error allowed for the format, one step of its grid: 1/32768 for 16 bits.
        // Float has no such step, so it is 0 and only the small margin in the comparison remains.
        float quantum;
    };

    for (const auto& c : { Case { 16, false, 1.0f / 32768.0f }, Case { 24, false, 1.0f / 8388608.0f }, Case { 32, true, 0.0f } })
    {
        ScratchFolder scratch;
        const auto input = makeNoise (1, 4000);
        // The input is always written as 32-bit float, so any rounding that is measured comes from
        // the rendered file.
        writeWav (scratch / "mono.wav", input, 48000.0);

        const auto error = renderWith ({ "--bits", juce::String (c.bits), "--set", "drywet=0",
                                         (scratch / "mono.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto output = readWav (scratch / "out.wav");
        EXPECT_EQ (output.bitsPerSample, (unsigned int) c.bits);
        EXPECT_EQ (output.isFloat, c.isFloat);
        ASSERT_EQ (output.audio.getNumChannels(), 1);
        ASSERT_EQ (output.audio.getNumSamples(), 4000);

        // Integer formats are the input to within one step of their grid.
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (output.audio.getSample (0, i), input.getSample (0, i), c.quantum + 1.0e-7f) << c.bits << " bits, " << i;
    }
}

// Checks the timing of a single stutter event to the frame. Noise makes this strict: a replay that
// is off by one frame matches nowhere.
TEST (RenderJob, AnEventReplaysTheInputFromOneSliceEarlierFromTheBlockThatHoldsTheTrigger)
{
    constexpr double rate = 48000.0;
    constexpr float glitchRate = 10.0f;
    // At 48000 Hz and a glitch rate of 10 this is 4800 frames.
    const auto slice = sliceLengthFor (rate, glitchRate);

    ScratchFolder scratch;
    const auto input = makeNoise (2, 96000);
    writeWav (scratch / "in.wav", input, rate);

    // A MIDI file with one note at 0.75 s, held for half a second: 120 BPM, 960 ticks a beat,
    // so 0.75 s is tick 1440.
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1440.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 64), 2400.0);
        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (960);
        midiFile.addTrack (track);
        // The stream lives in this inner block so that it is flushed and closed before the render
        // opens the file.
        juce::FileOutputStream stream (scratch / "notes.mid");
        ASSERT_TRUE (midiFile.writeTo (stream));
    }

    struct Case
    {
        juce::StringArray triggerArguments;
        int blockSize;
        int expectedStart;
    };

    // Nine decimals are needed to hit the frame: 48100 / 48000 is written as 1.002083333, which
    // gives 48099.99998 and rounds to 48100. The three block sizes put that frame at different
    // places: 100 frames into a block of 480, on the first frame of a block of 50, and 3044 frames
    // into a block of 4096. The note at 0.75 s is frame 36000.
    const std::vector<Case> cases {
        { { "--trigger", "1" }, 480, 48000 },
        // A trigger inside a block starts the event at its own sample, whatever the block size.
        { { "--trigger", juce::String (48100.0 / rate, 9) }, 480, 48100 },
        { { "--trigger", juce::String (48100.0 / rate, 9) }, 50, 48100 },
        { { "--trigger", juce::String (48100.0 / rate, 9) }, 4096, 48100 },
        { { "--midi", (scratch / "notes.mid").getFullPathName() }, 512, 36000 },
    };

    for (const auto& c : cases)
    {
        // The explicit seed keeps the event's random choices the same in every run, and mode 0
        // selects the stutter by number.
        juce::StringArray arguments { "--set", "mode=0", "--set", "amount=0", "--set", "rate=" + juce::String (glitchRate),
                                      "--block", juce::String (c.blockSize), "--seed", "1" };
        arguments.addArray (c.triggerArguments);
        arguments.addArray ({ (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });

        const auto error = renderWith (arguments);
        ASSERT_TRUE (error.isEmpty()) << error;
        const auto output = readWav (scratch / "out.wav");
        ASSERT_EQ (output.audio.getNumSamples(), 96000);

        const auto t0 = c.expectedStart;
        const auto label = arguments.joinIntoString (" ");

        for (int ch = 0; ch < 2; ++ch)
        {
            // The chain at its defaults passes the input; the event (at least 0.45 of a slice
            // here) plays the slice that ends with its first sample.
            for (int i = t0 - 2000; i < t0; ++i)
                ASSERT_NEAR (output.audio.getSample (ch, i), input.getSample (ch, i), 1.0e-5f) << label << " at " << i;

            // The event fades in from its first sample.
            EXPECT_NE (output.audio.getSample (ch, t0), input.getSample (ch, t0)) << label;

            // Starts after the fade, where the output is a blend of two signals, and stops at 0.45
            // of a slice, about 2160 frames, within the shortest event expected. For an event at
            // frame 48000 the slice covers input frames 43201 to 48000, so its last frame is the
            // event's first.
            for (int j = fadeLengthFor (rate); j < (int) (0.45 * slice); ++j)
                ASSERT_NEAR (output.audio.getSample (ch, t0 + j), input.getSample (ch, t0 - slice + 1 + j), 1.0e-5f)
                    << label << " at " << t0 + j;
        }
    }
}

// Covers the two ways to keep an event going. Latch moves on to a new slice with each pass, while
// freeze repeats the one it captured.
TEST (RenderJob, HeldEventsLastTheWholeRender)
{
    constexpr double rate = 48000.0;
    const auto slice = sliceLengthFor (rate, 10.0f);

    ScratchFolder scratch;
    const auto input = makeNoise (2, 48000 * 3);
    writeWav (scratch / "in.wav", input, rate);
    // The file names close the list, so each part below copies it and puts its own options in
    // front.
    const juce::StringArray common { "--set", "mode=0", "--set", "amount=0", "--set", "rate=10", "--seed", "3",
                                     (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() };

    {
        // Latched: slice after slice, each played once, so the output is the input one slice late
        // (apart from the crossfade at the start of each pass).
        auto arguments = common;
        arguments.insert (0, "--latch");
        ASSERT_TRUE (renderWith (arguments).isEmpty());
        const auto output = readWav (scratch / "out.wav");

        for (int ch = 0; ch < 2; ++ch)
            for (int i = slice; i < output.audio.getNumSamples(); ++i)
            {
                // Latching starts an event at frame 0, so passes begin at multiples of the slice,
                // and the first frames of each are a blend that matches neither slice.
                if (i % slice < fadeLengthFor (rate))
                    continue;

                // Past the fade, the output at frame 9000 is the input at frame 4200, one slice of
                // 4800 earlier.
                ASSERT_NEAR (output.audio.getSample (ch, i), input.getSample (ch, i - slice), 1.0e-5f) << "latch at " << i;
            }
    }

    {
        // Frozen: a trigger captures a new slice, which then loops to the end.
        auto arguments = common;
        // Each insert goes to the front, so the words are added in reverse and the line ends up
        // starting with --block 480 --trigger 1 --freeze.
        arguments.insert (0, "--freeze");
        arguments.insert (0, "1");
        arguments.insert (0, "--trigger");
        arguments.insert (0, "480");
        arguments.insert (0, "--block");
        ASSERT_TRUE (renderWith (arguments).isEmpty());
        const auto output = readWav (scratch / "out.wav");
        // One second at 48000 Hz, which is also the start of a block of 480.
        constexpr int t0 = 48000;

        for (int ch = 0; ch < 2; ++ch)
        {
            // Unlike the single event in the test before, the whole slice can be compared, since a
            // frozen event does not end partway through it.
            for (int j = fadeLengthFor (rate); j < slice; ++j)
                ASSERT_NEAR (output.audio.getSample (ch, t0 + j), input.getSample (ch, t0 - slice + 1 + j), 1.0e-5f) << "freeze at " << j;

            // The first pass crossfades in from the slice before it, every later one from the
            // end of this slice: from there on the loop repeats exactly.
            for (int i = t0 + fadeLengthFor (rate); i + slice < output.audio.getNumSamples(); ++i)
                ASSERT_NEAR (output.audio.getSample (ch, i + slice), output.audio.getSample (ch, i), 1.0e-5f) << "freeze at " << i;
        }
    }
}

// The job overlaps reading, processing and writing, and this must not change a single byte of the
// result. Each case is rendered twice from the same settings, once by the job and once by
// ReferenceRender.
TEST (RenderJob, TheOverlappedRenderWritesTheBytesOfAOneBlockAtATimeRender)
{
    ScratchFolder scratch;
    // Longer than several of the render's chunks, and not a whole number of them or of any block.
    writeWav (scratch / "stereo.wav", makeNoise (2, 3 * 48000 + 1234), 48000.0);
    // A 16-bit mono file at 44100 Hz adds integer input, a single channel and a second sample rate
    // to the stereo float file.
    writeWav (scratch / "mono16.wav", makeNoise (1, 2 * 44100 + 77), 44100.0, 16);

    struct Case
    {
        const char* input;
        ReferenceRender settings;
    };

    // Block sizes run from 7 to 65536, so a block can be tiny or larger than most of the input. In
    // the fourth case the 145234 input frames and 52800 tail frames make three full blocks and one
    // of 1426. Latched and triggered events, all three sample formats and tails of different
    // length are spread over the rows.
    const std::vector<Case> cases {
        { "stereo.wav", { 1, { { "mode", 0.0f }, { "amount", 0.6f } }, true, {}, 37, 32, 0.0 } },
        { "stereo.wav", { 2, { { "mode", 5.0f }, { "gmix", 0.5f }, { "pitch", 7.0f } }, false, { 0.3, 1.7, 3.0 }, 512, 32, 0.4 } },
        { "stereo.wav", { 3, { { "mode", 2.0f }, { "crush", 0.6f }, { "gain", 12.0f } }, true, {}, 4096, 16, 0.0 } },
        { "stereo.wav", { 4, { { "mdepth", 0.6f }, { "panrate", 1.5f }, { "pandep", 0.8f } }, false, { 0.0 }, 65536, 24, 1.1 } },
        { "mono16.wav", { 5, { { "mode", 1.0f }, { "amount", 1.0f } }, false, { 0.5 }, 1000, 32, 0.25 } },
        { "mono16.wav", { 6, { { "gain", 20.0f } }, true, {}, 7, 24, 0.0 } },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.settings.arguments();
        arguments.addArray ({ (scratch / c.input).getFullPathName(), (scratch / "threaded.wav").getFullPathName() });
        const auto error = renderWith (arguments);
        ASSERT_TRUE (error.isEmpty()) << error;

        c.settings.render (scratch / c.input, scratch / "reference.wav");

        // Comparing the raw files covers the header as well as the samples.
        juce::MemoryBlock threaded, reference;
        ASSERT_TRUE ((scratch / "threaded.wav").loadFileAsData (threaded));
        ASSERT_TRUE ((scratch / "reference.wav").loadFileAsData (reference));
        // Two empty files, or two bare headers, would also be equal. The size shows that there was
        // sound to compare.
        EXPECT_GT (reference.getSize(), 100000u);
        EXPECT_TRUE (threaded == reference) << arguments.joinIntoString (" ");
    }
}

// A seed must make a render repeatable, and a different seed must change it.
TEST (RenderJob, TheSameSeedGivesTheSameRender)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 48000), 48000.0);

    // Uses EXPECT because ASSERT returns without a value, which a function that returns data
    // cannot do. A failed render is recorded and the lambda still gives back whatever the file
    // holds.
    auto renderScatter = [&] (const char* seed, const char* name)
    {
        const auto error = renderWith ({ "--set", "mode=5", "--set", "amount=1", "--set", "gmix=0.5", "--latch", "--seed", seed,
                                         (scratch / "in.wav").getFullPathName(), (scratch / name).getFullPathName() });
        EXPECT_TRUE (error.isEmpty()) << error;
        juce::MemoryBlock data;
        (scratch / name).loadFileAsData (data);
        return data;
    };

    EXPECT_EQ (renderScatter ("11", "a.wav"), renderScatter ("11", "b.wav"));
    // Without this check, the equality above would also pass if the seed were ignored and the
    // render had no random part.
    EXPECT_NE (renderScatter ("11", "a.wav"), renderScatter ("12", "c.wav"));
}

// Looks at each pairing of files the tool writes with files it reads, under different spellings of
// the same path. A refused render must leave the input as it was.
TEST (RenderJob, NeverOverwritesItsInputs)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 1000), 48000.0);
    (scratch / "sub").createDirectory();
    // The link gives the same file a second name that no comparison of path text would reveal.
    // Both temporary strings live until the call returns, so their raw pointers stay valid for it.
    ASSERT_EQ (::symlink ((scratch / "in.wav").getFullPathName().toRawUTF8(), (scratch / "link.wav").getFullPathName().toRawUTF8()), 0);
    writeWav (scratch / "loop.wav", makeNoise (1, 1000), 48000.0);

    // The bytes are taken before the first case runs, to be compared once all cases are through.
    juce::MemoryBlock original;
    ASSERT_TRUE ((scratch / "in.wav").loadFileAsData (original));
    const auto in = (scratch / "in.wav").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        const char* expectedInMessage;
    };

    // The link appears once as output and once as input, since either side may be the one that
    // needs resolving. The last row has no input at risk: there the saved state and the rendered
    // sound would land in the same file.
    const std::vector<Case> cases {
        { { in, in }, "refusing to overwrite the input" },
        { { in, (scratch / "sub/../in.wav").getFullPathName() }, "refusing to overwrite the input" },
        { { in, (scratch / "link.wav").getFullPathName() }, "refusing to overwrite the input" },
        { { (scratch / "link.wav").getFullPathName(), in }, "refusing to overwrite the input" },
        { { "--sample", (scratch / "loop.wav").getFullPathName(), in, (scratch / "loop.wav").getFullPathName() }, "refusing to overwrite the sample file" },
        { { "--save-state", in, in, (scratch / "out.wav").getFullPathName() }, "refusing to write the state over the input" },
        { { "--save-state", (scratch / "out.wav").getFullPathName(), in, (scratch / "out.wav").getFullPathName() }, "name the same file" },
    };

    for (const auto& c : cases)
    {
        const auto error = renderWith (c.arguments);
        EXPECT_TRUE (error.contains (c.expectedInMessage)) << c.arguments.joinIntoString (" ") << " gave: " << error;
    }

    juce::MemoryBlock after;
    ASSERT_TRUE ((scratch / "in.wav").loadFileAsData (after));
    EXPECT_EQ (after, original);
    // The two --save-state rows name this output, so its absence shows that they were refused
    // before any sound was written.
    EXPECT_FALSE ((scratch / "out.wav").exists());
}

// Feeds the job files that do not exist, are folders or hold something else, and checks that each
// message names the problem and that the folder ends up as it began.
TEST (RenderJob, ReportsUnusableFilesAndLeavesNoOutputBehind)
{
    ScratchFolder scratch;
    // The folder holds four files in the end, this one and the three written next. The false state
    // and MIDI files start with the marks of their formats, so a check of the first few bytes
    // alone would accept them.
    writeWav (scratch / "in.wav", makeNoise (2, 1000), 48000.0);
    (scratch / "notes.wav").replaceWithText ("not audio");
    (scratch / "state.bin").replaceWithText ("VC2! but not a state");
    (scratch / "song.mid").replaceWithText ("MThd but not a MIDI file");

    const auto in = (scratch / "in.wav").getFullPathName();
    const auto out = (scratch / "out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        // A juce::String here, because some of the texts include the scratch folder's path, which
        // is known only at run time.
        juce::String expectedInMessage;
    };

    const std::vector<Case> cases {
        { { (scratch / "missing.wav").getFullPathName(), out }, "input file not found: " + (scratch / "missing.wav").getFullPathName() },
        { { scratch.folder.getFullPathName(), out }, "the input is a folder" },
        { { (scratch / "notes.wav").getFullPathName(), out }, "not an audio file in a known format" },
        { { in, (scratch / "nowhere/out.wav").getFullPathName() }, "the output folder does not exist" },
        { { "--state", (scratch / "state.bin").getFullPathName(), in, out }, "is not a saved Vexatone state" },
        { { "--state", (scratch / "none.bin").getFullPathName(), in, out }, "state file not found" },
        { { "--midi", (scratch / "song.mid").getFullPathName(), in, out }, "is not a readable standard MIDI file" },
        // The loader's own message, as it stands.
        { { "--sample", (scratch / "gone.wav").getFullPathName(), in, out }, "File not found: " + (scratch / "gone.wav").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        const auto error = renderWith (c.arguments);
        EXPECT_TRUE (error.contains (c.expectedInMessage)) << c.arguments.joinIntoString (" ") << " gave: " << error;
        EXPECT_FALSE ((scratch / "out.wav").exists());
    }

    // Nothing but the fixtures is left in the folder (no temporary file).
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 4);
    // The count before this one leaves hidden files out, so names that begin with a dot are
    // counted separately. A temporary output under such a name would otherwise go unnoticed.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

// Tests the exact boundary. The input has 4800 frames, 0.1 s, and the tail adds as much, so the
// render covers frames 0 to 9599, and a trigger at 0.2 s is frame 9600, the first one outside. It
// gives a warning, not an error.
TEST (RenderJob, WarnsAboutTriggersAfterTheEnd)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 4800), 48000.0);
    std::vector<juce::String> warnings;

    const auto error = renderWith ({ "--trigger", "0.2", "--tail", "0.1", (scratch / "in.wav").getFullPathName(),
                                     (scratch / "out.wav").getFullPathName() },
                                   &warnings);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0], "no event at 0.200 s: the render ends at 0.200 s");
}

// The silent input leaves nothing but the loaded sample in the output, so every frame can be
// checked against the loop.
TEST (RenderJob, ALoadedSampleLoopsThroughTheInputAndTheTail)
{
    ScratchFolder scratch;
    const auto loop = makeNoise (2, 12000, 9);
    writeWav (scratch / "loop.wav", loop, 48000.0);
    juce::AudioBuffer<float> silence (2, 30000);
    silence.clear();
    writeWav (scratch / "silence.wav", silence, 48000.0);

    // Dry only: the output is the input plus the sample, from its first frame, over and over.
    const auto error = renderWith ({ "--sample", (scratch / "loop.wav").getFullPathName(), "--set", "drywet=0", "--tail", "0.5",
                                     (scratch / "silence.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });
    ASSERT_TRUE (error.isEmpty()) << error;

    const auto output = readWav (scratch / "out.wav");
    // The 54000 frames hold four and a half passes of the 12000-frame loop. The input ends at
    // frame 30000, in the middle of a pass, and the loop has to run on into the tail without
    // starting over.
    ASSERT_EQ (output.audio.getNumSamples(), 30000 + 24000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.audio.getNumSamples(); ++i)
            ASSERT_NEAR (output.audio.getSample (ch, i), loop.getSample (ch, i % 12000), 1.0e-6f) << ch << ", " << i;
}

// Two renders in a row: the first sets values and saves them, the second only loads and saves
// again. The sound of the second shows that the values were applied, and its saved state shows
// that they survive the round trip.
TEST (RenderJob, StartsFromASavedStateAndSavesTheStateItEndedWith)
{
    ScratchFolder scratch;
    const auto input = makeNoise (2, 4800);
    writeWav (scratch / "in.wav", input, 48000.0);
    const auto in = (scratch / "in.wav").getFullPathName();

    ASSERT_TRUE (renderWith ({ "--set", "drywet=0", "--set", "gain=-6", "--set", "mode=3", "--save-state",
                               (scratch / "first.state").getFullPathName(), in, (scratch / "a.wav").getFullPathName() })
                     .isEmpty());

    // The second render sets nothing itself: the gain and mix come from the state.
    ASSERT_TRUE (renderWith ({ "--state", (scratch / "first.state").getFullPathName(), "--save-state",
                               (scratch / "second.state").getFullPathName(), in, (scratch / "b.wav").getFullPathName() })
                     .isEmpty());

    const auto output = readWav (scratch / "b.wav");
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR (output.audio.getSample (ch, i), gain * input.getSample (ch, i), 1.0e-6f) << ch << ", " << i;

    juce::MemoryBlock blob;
    ASSERT_TRUE ((scratch / "second.state").loadFileAsData (blob));
    // Has to hold before the XML is used, since the lines below follow the pointer without a check
    // of their own.
    ASSERT_TRUE (RenderJob::isUsableState (blob));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    // Values are stored in plain units under their slot numbers. These three are the gain, mode
    // and mix given on the first command line.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("p17"), -6.0);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("p18"), 3.0);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("p19"), 0.0);
}

// A preset is a starting point: a --set option on the same line wins over it.
TEST (RenderJob, APresetSetsEveryValueAndSetOptionsChangeItAfterwards)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 4800), 48000.0);

    // Looked up here by its proper name and chosen on the command line in lower case, so both
    // forms must find the same preset.
    const auto program = FactoryPresets::find ("Lo-Fi Crush");
    // Indexed by slot number, like the "p" attributes in the saved state.
    const auto values = FactoryPresets::getSlotValues (program);
    ASSERT_TRUE (renderWith ({ "--preset", "lo-fi crush", "--set", "gain=-3", "--save-state", (scratch / "after.state").getFullPathName(),
                               (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() })
                     .isEmpty());

    juce::MemoryBlock blob;
    ASSERT_TRUE ((scratch / "after.state").loadFileAsData (blob));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);

    // The preset's values (slots without a parameter too), then the --set on top.
    for (auto slot : { vexatone::Slot::mode, vexatone::Slot::crush, vexatone::Slot::cutoff, vexatone::Slot::filterOn,
                       vexatone::Slot::autoTriggerEnable, vexatone::Slot::bandWidth1 })
        EXPECT_NEAR (xml->getDoubleAttribute ("p" + juce::String (slot)), values[(size_t) slot], 1.0e-4) << slot;

    // Gain is left out of the loop because --set replaced the preset's value.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("p" + juce::String (vexatone::Slot::gain)), -3.0);
}

// Checks problems with the outputs and with permission to read. The whole message is compared
// here, not a part of it, so a lost path or reason is noticed.
TEST (RenderJob, EveryFailureSaysWhyAndEveryOutputIsCheckedBeforeRendering)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 1000), 48000.0);
    const auto in = (scratch / "in.wav").getFullPathName();
    const auto out = (scratch / "out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        juce::String expectedError;
    };

    // Not const, because the row for the unreadable file is added only when the test does not run
    // as the superuser.
    std::vector<Case> cases {
        { { "--save-state", (scratch / "nowhere/after.state").getFullPathName(), in, out },
          "the folder for --save-state does not exist: " + (scratch / "nowhere").getFullPathName() },
        { { "--save-state", scratch.folder.getFullPathName(), in, out }, "--save-state names a folder: " + scratch.folder.getFullPathName() },
    };

    // The superuser may read any file, so only another user meets this one.
    if (::geteuid() != 0)
    {
        // Written first and stripped of its permissions afterwards. Removing a file needs rights
        // on its folder, not on the file, so the scratch folder can still be deleted.
        writeWav (scratch / "locked.wav", makeNoise (2, 100), 48000.0);
        (scratch / "locked.wav").setReadOnly (true);
        ::chmod ((scratch / "locked.wav").getFullPathName().toRawUTF8(), 0);
        cases.push_back ({ { (scratch / "locked.wav").getFullPathName(), out }, "cannot open " + (scratch / "locked.wav").getFullPathName() + ": Permission denied" });
    }

    for (const auto& c : cases)
    {
        EXPECT_EQ (renderWith (c.arguments), c.expectedError) << c.arguments.joinIntoString (" ");
        EXPECT_FALSE ((scratch / "out.wav").exists()) << "rendered before the outputs were checked";
    }
}

// Both situations produce a warning while the render still succeeds. Each part expects exactly one
// warning, so an extra one fails the test too.
TEST (RenderJob, WarnsOfAWavCutShortAndOfAReplyWithoutSettings)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 1000), 48000.0);

    // Cut 400 bytes (50 frames of 32-bit stereo) off the end: the header still says 1000 frames.
    juce::MemoryBlock whole;
    // A stereo frame of 32-bit samples takes 8 bytes, so 1000 frames are 8000 bytes and the cut
    // leaves 7600, or 950 frames.
    ASSERT_TRUE ((scratch / "in.wav").loadFileAsData (whole));
    (scratch / "short.wav").replaceWithData (whole.getData(), whole.getSize() - 400);

    // The reply is built as an object and turned into text by the JSON writer, which takes care of
    // quotes and other characters in the model's text.
    juce::DynamicObject::Ptr reply = new juce::DynamicObject();
    reply->setProperty ("response", "I only talk about the weather.");
    CannedReplyServer server (juce::JSON::toString (juce::var (reply.get())));

    // Latched, so the settings change the sound and no other warning comes.
    std::vector<juce::String> warnings;
    ASSERT_EQ (renderWith ({ "--latch", (scratch / "short.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() }, &warnings), "");
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0], "the input's sound data ends after 950 frames (7600 bytes), before the 1000 frames (8000 bytes) its header "
                            "declares; the rest is rendered as silence");

    // A model that answers without settings is not a failure, but the user hears of it.
    warnings.clear();
    // The list is emptied first, so the count below belongs to this render alone.
    ASSERT_EQ (renderWith ({ "--latch", "--describe", "anything", "--ollama-url", server.getAddress(), (scratch / "in.wav").getFullPathName(),
                             (scratch / "out.wav").getFullPathName() },
                           &warnings),
               "");
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0], "the assistant's reply held no settings, so none were changed");
}

// Follows an answer all the way: the request that goes out, the text shown to the user and the
// effect on the sound. The settings sit in the middle of ordinary prose and have to be found
// there.
TEST (RenderJob, AppliesTheAssistantsAnswerBeforeRendering)
{
    ScratchFolder scratch;
    const auto input = makeNoise (2, 4800);
    writeWav (scratch / "in.wav", input, 48000.0);

    // Full crush leaves 2^1.5 steps per unit, so every output sample sits on that grid.
    const juce::String modelText = "Here you go: {\"bitCrushDepth\": 1, \"glitchRate\": 7} Enjoy.";
    juce::DynamicObject::Ptr reply = new juce::DynamicObject();
    reply->setProperty ("response", modelText);
    CannedReplyServer server (juce::JSON::toString (juce::var (reply.get())));

    // Parsed here instead of through renderWith, because the test needs the job itself to listen
    // for the assistant's text.
    RenderOptions options;
    // The address ends in a slash and the model name has spaces around it. The checks on the
    // request expect a path without a double slash and a trimmed name.
    ASSERT_TRUE (RenderOptions::parse ({ "--describe", "crunchy \"lo-fi\" drums", "--ollama-url", server.getAddress() + "/",
                                         "--ollama-model", " qwen2.5:7b ",
                                         (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() },
                                       options)
                     .isEmpty());

    RenderJob job (options);
    juce::String shown;
    // Must be set before run(), since the text is delivered while the job runs.
    job.onAssistantText = [&shown] (const juce::String& text)
    { shown = text; };
    const auto error = job.run();
    ASSERT_TRUE (error.isEmpty()) << error;

    // The user sees the model's whole answer, not just the settings taken from it.
    EXPECT_EQ (shown, modelText);
    EXPECT_TRUE (server.getLastRequest().startsWith ("POST /api/generate ")) << server.getLastRequest();
    // The quotes in the description have to arrive escaped, or they would end the JSON string
    // early.
    EXPECT_TRUE (server.getLastRequest().contains ("crunchy \\\"lo-fi\\\" drums")) << server.getLastRequest();
    EXPECT_TRUE (server.getLastRequest().contains ("\"model\": \"qwen2.5:7b\"")) << server.getLastRequest();

    const auto output = readWav (scratch / "out.wav");
    const auto steps = std::pow (2.0f, 1.5f);
    // Silence lies on every grid, so without this the check below would pass on an empty render.
    ASSERT_GT (output.audio.getMagnitude (0, 0, 4800), 0.1f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
        {
            // With about 2.828 steps per unit, a sample of 0.35355 becomes 1 and is on the grid,
            // while 0.2 becomes 0.566 and would fail.
            const auto onGrid = output.audio.getSample (ch, i) * steps;
            ASSERT_NEAR (onGrid, std::round (onGrid), 1.0e-4f) << ch << ", " << i;
        }
}

// If the assistant was asked for and cannot answer, the render must not go ahead with unchanged
// settings. The error is returned and no output is written.
TEST (RenderJob, AnAssistantFailureStopsTheRender)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 480), 48000.0);
    (scratch / "key.txt").replaceWithText ("secret-key\n");
    CannedReplyServer notGemini ("{\"error\": {\"code\": 400}}");
    const ClosedPort closedPort;
    const auto closed = closedPort.getAddress();

    struct Case
    {
        juce::StringArray arguments;
        juce::String expectedError;
    };

    const std::vector<Case> cases {
        { { "--ollama-url", closed }, "Ollama error: could not connect to " + closed.fromFirstOccurrenceOf ("//", false, false) + ": Connection refused" },
        { { "--api-key-file", (scratch / "key.txt").getFullPathName(), "--gemini-host", notGemini.getAddress() },
          "Gemini error: Gemini parse error: {\"error\": {\"code\": 400}}" },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ "--describe", "anything", (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });
        EXPECT_EQ (renderWith (arguments), c.expectedError);
        EXPECT_FALSE ((scratch / "out.wav").exists());
    }

    // The key from the file went to the Gemini service, trimmed.
    EXPECT_TRUE (notGemini.getLastRequest().startsWith ("POST /v1beta/models/gemini-1.5-flash:generateContent?key=secret-key "))
        << notGemini.getLastRequest();
}

//==============================================================================
TEST (RenderToolProgram, ExitCodesAndStreams)
{
    // These cases run the built program, so they cover what the in-process tests cannot: exit
    // codes and the text it prints.
    ScratchFolder scratch;
    // 25 s at 8 kHz: long enough for a progress bar, which a pipe must not get.
    writeWav (scratch / "long.wav", makeNoise (1, 8000 * 25), 8000.0);

    struct Case
    {
        juce::StringArray arguments;
        // 0 for success, including --help, 2 for a command line that cannot be parsed, and 1 for a
        // render that fails.
        int exitCode;
        // An empty text means that the program must print nothing at all, not that anything goes.
        const char* expectedInOutput;
    };

    const std::vector<Case> cases {
        { { "--help" }, 0, "Usage: vexatone-render" },
        { { "--bits", "8", "a.wav", "b.wav" }, 2, "vexatone-render: error: --bits takes 16, 24 or 32" },
        { { (scratch / "missing.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() }, 1, "vexatone-render: error: input file not found" },
        { { (scratch / "long.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() }, 0, "" },
    };

    for (const auto& c : cases)
    {
        juce::ChildProcess child;
        auto command = c.arguments;
        // The program's path comes from a macro and has to be the first word of the command.
        command.insert (0, VEXATONE_RENDER_TOOL);
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

        // Reads until the program closes its output, before waiting for it to end. The other way
        // round, a program that filled the pipe would block and never finish. Both streams arrive
        // as one text.
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ ((int) child.getExitCode(), c.exitCode) << command.joinIntoString (" ") << "\n"
                                                          << output;

        if (*c.expectedInOutput == 0)
            EXPECT_TRUE (output.isEmpty()) << output;
        else
            EXPECT_TRUE (output.contains (c.expectedInOutput)) << output;
    }

    // Left by the last case, the one successful render: 25 s at 8000 Hz is 200000 frames.
    EXPECT_EQ (readWav (scratch / "out.wav").audio.getNumSamples(), 8000 * 25);
}

// Runs the same kind of exchange as the in-process test, but in the real program with a server in
// this process.
TEST (RenderToolProgram, OpensTheHttpClientWhenTheAssistantIsAsked)
{
    // The program loads the HTTP client library only for a request, so only a request made by the
    // program itself shows that it still finds and uses it.
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 4800), 48000.0);

    const juce::String modelText = "{\"glitchRate\": 7}";
    juce::DynamicObject::Ptr reply = new juce::DynamicObject();
    reply->setProperty ("response", modelText);
    CannedReplyServer server (juce::JSON::toString (juce::var (reply.get())));

    juce::ChildProcess child;
    const juce::StringArray command { VEXATONE_RENDER_TOOL, "--describe", "fast stutter", "--ollama-url", server.getAddress(),
                                      (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() };
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ ((int) child.getExitCode(), 0) << output;
    // The program prints the model's answer, so finding it in the output shows that the reply came
    // back as well as that the request went out.
    EXPECT_TRUE (output.contains (modelText)) << output;
    EXPECT_TRUE (server.getLastRequest().contains ("fast stutter")) << server.getLastRequest();
    EXPECT_EQ (readWav (scratch / "out.wav").audio.getNumSamples(), 4800);
}

// Makes the output fail partway while the program still has input to read. It must stop all its
// work, report the failure and remove the unfinished file.
TEST (RenderToolProgram, AnOutputThatFailsMidRenderEndsItWithTheMessageAndNoFile)
{
    ScratchFolder scratch;
    // Many chunks of input: the reader fills every free chunk long before the writer fails.
    writeWav (scratch / "in.wav", makeNoise (2, 48000 * 10), 48000.0);

    // A file size limit stands in for a full disk: writes past it fail (SIGXFSZ is ignored, so
    // the write returns an error instead of ending the program).
    juce::ChildProcess child;
    // The tool's path and the file names are passed to the shell as arguments, so they need no
    // quoting inside the script. An ignored signal stays ignored across exec, and exec puts the
    // tool in the shell's place, so the exit code and a kill concern the tool itself. The limit of
    // 256 blocks is 131072 or 262144 bytes, depending on the shell's block size, far below the
    // 3840000 bytes of 10 s of 32-bit stereo.
    const juce::StringArray command { "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"", VEXATONE_RENDER_TOOL,
                                      (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() };
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    // A generous bound that only a deadlock exceeds.
    const auto finished = child.waitForProcessToFinish (60000);

    // Killing comes before the assertion, which leaves the test at once and would otherwise
    // abandon a stuck process. The output is read only after the program has ended, because
    // reading has no time limit and would wait for ever on a deadlock; the short message fits in
    // the pipe meanwhile.
    if (! finished)
        child.kill();

    ASSERT_TRUE (finished);
    EXPECT_EQ ((int) child.getExitCode(), 1);
    EXPECT_TRUE (child.readAllProcessOutput().contains ("vexatone-render: error: writing " + (scratch / "out.wav").getFullPathName() + " failed (disk full?)"));
    EXPECT_FALSE ((scratch / "out.wav").exists());
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0); // no temporary file left
}

// Runs in a child process because a parser that never returns would take the whole test program
// with it. A child can be killed after a time limit.
TEST (RenderToolProgram, RefusesStatesThatWouldHangTheXmlParserAndExitsAtOnce)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeNoise (2, 480), 48000.0);

    // A processing instruction inside the element followed by text: JUCE's parser never returns
    // from it. The second state is cut off inside an attribute, which the parser would accept.
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    // The two texts go wrong in different ways, one by hanging the parser and one by being
    // accepted although it is incomplete, yet both must be refused with the same message.
    const char* elements[] = { "<KorvaxState p5=\"0.25\"><?x?>a</KorvaxState>", "<KorvaxState p5=\"0.2" };

    for (auto* element : elements)
    {
        const auto stateFile = scratch / "crafted.vxstate";
        const auto blob = testing_support::stateBlobOf (declaration + element);
        // The second pass replaces the file of the first, so the name is the same for both.
        ASSERT_TRUE (stateFile.replaceWithData (blob.getData(), blob.getSize()));

        juce::ChildProcess child;
        const juce::StringArray command { VEXATONE_RENDER_TOOL, "--state", stateFile.getFullPathName(),
                                          (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() };
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

        // A generous bound that only a hang exceeds; the tool's own time is in the closing note.
        const auto finished = child.waitForProcessToFinish (30000);

        // As in the test before, a stuck program is ended before the assertion can leave the loop.
        if (! finished)
            child.kill();

        ASSERT_TRUE (finished) << element;
        // Exit code 1 marks an ordinary refusal. A program that crashed or was killed would not
        // also have printed the message checked next.
        EXPECT_EQ ((int) child.getExitCode(), 1) << element;
        EXPECT_TRUE (child.readAllProcessOutput().contains ("is not a saved Vexatone state")) << element;
        EXPECT_FALSE ((scratch / "out.wav").exists());
    }
}
