/*
 * Renders an audio file through the processor into a WAV file, offline, with settings and events
 * taken from the options. run() holds the order: check the files, open the input, set up the
 * processor, apply the settings, gather the events, render, then save the state. Each step returns
 * an error text, and the first that isn't empty ends the job; an empty text means success. The
 * steps share the reader, the processor, midiNotes and the summary. Things that don't stop the
 * render go to onWarning. The audio itself passes through a pipeline of read, process and write
 * stages that render() supplies.
 */
#include "tools/RenderJob.h"

#include "engine/KorvaxProcessor.h"
#include "engine/ParameterTable.h"
#include "services/AssistantReply.h"
#include "services/AssistantSettings.h"
#include "services/StateReader.h"
#include "tools/MidiFileNotes.h"
#include "tools/RenderPipeline.h"
#include "tools/RenderPlayHead.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace
{
// Searches the parameter table by id and returns the processor's own parameter for that slot, or
// null when no entry has the id; callers must check.
juce::RangedAudioParameter* findParameter (KorvaxProcessor& processor, const juce::String& id)
{
    for (const auto& spec : vexatone::parameterSpecs)
        if (id == spec.id)
            return processor.getParameterForSlot (spec.slot);

    return nullptr;
}

/** Sets a parameter in its own units, as a host's automation does. */
void setAsHost (juce::RangedAudioParameter& parameter, float value)
{
    // The parameter takes a position from 0 to 1, so the value in its own units is converted
    // through its range first.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, 3) + " s";
}

/** The bytes a RIFF WAV file's header declares for its sound data, and the bytes the file holds
    after the data chunk starts; nothing for other files. */
std::optional<std::pair<juce::int64, juce::int64>> wavDataLengths (const juce::File& file)
{
    // Walks the chunks from the first one to "data". A file that declares 1000 bytes of sound but
    // ends 600 bytes after the chunk's start gives {1000, 600}.
    juce::FileInputStream in (file);
    char id[4] = {};

    if (! in.openedOk() || in.read (id, 4) != 4 || std::memcmp (id, "RIFF", 4) != 0)
        return {};

    // Skips "RIFF", the file size and the form type, four bytes each, to reach the first chunk.
    in.setPosition (12);

    while (! in.isExhausted())
    {
        if (in.read (id, 4) != 4)
            return {};

        // Read as unsigned, since a chunk of 2 GB or more would otherwise come out negative.
        const auto chunkSize = (juce::int64) (juce::uint32) in.readInt();
        const auto chunkStart = in.getPosition();

        if (std::memcmp (id, "data", 4) == 0)
            return std::make_pair (chunkSize, juce::jmax ((juce::int64) 0, in.getTotalLength() - chunkStart));

        // Chunks are padded to an even length: one of 5 bytes is followed by a padding byte, so
        // the next starts 6 bytes on.
        in.setPosition (chunkStart + chunkSize + (chunkSize & 1));
    }

    return {};
}

/** Full-scale 32-bit integers as the WAV writer's own float path makes them (its rounding and
    its limits), into memory made before the render instead of two vectors per call. */
void toFullScaleIntegers (int* destination, const float* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // A double holds the largest int exactly, which a float can't. 0.5 becomes 1073741824, and
        // the two limits below keep larger samples from overflowing the conversion.
        const double sample = source[i];

        if (sample <= -1.0)
            destination[i] = std::numeric_limits<int>::min();
        else if (sample >= 1.0)
            destination[i] = std::numeric_limits<int>::max();
        else
            destination[i] = juce::roundToInt (std::numeric_limits<int>::max() * sample);
    }
}
} // namespace

//==============================================================================
RenderJob::RenderJob (RenderOptions optionsToUse) : options (std::move (optionsToUse))
{
    formatManager.registerBasicFormats();
    // The manager owns the format from here on; false keeps it from becoming the default one.
    formatManager.registerFormat (new juce::MP3AudioFormat(), false);
}

RenderJob::~RenderJob()
{
    // The processor was given a bare pointer to playHead, so it goes here, while the other members
    // still exist.
    reader.reset();
    processor.reset();
}

void RenderJob::warn (const juce::String& message)
{
    // The callback is optional; without one, warnings are dropped and the job goes on.
    if (onWarning != nullptr)
        onWarning (message);
}

bool RenderJob::isSameFile (const juce::File& a, const juce::File& b)
{
    // Equal paths count as the same file even when nothing exists there yet. The comparison below
    // needs both files to exist, so an output still to be created can't match by device and inode.
    if (a == b)
        return true;

    struct stat statA
    {
    }, statB {};

    if (::stat (a.getFullPathName().toRawUTF8(), &statA) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &statB) != 0)
        return false;

    // Also catches links and other names of one file.
    return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

bool RenderJob::isUsableState (const juce::MemoryBlock& blob)
{
    // setStateInformation returns nothing that would tell of a bad blob, so restoreState asks here
    // first.
    return StateReader::read (blob) != nullptr;
}

//==============================================================================
juce::String RenderJob::checkFiles() const
{
    // The checks on the input and output come first, then those on --save-state, then the clashes
    // between files. Nothing is opened for writing here.
    if (options.input.isDirectory())
        return "the input is a folder, not an audio file: " + options.input.getFullPathName();

    if (! options.input.existsAsFile())
        return "input file not found: " + options.input.getFullPathName();

    if (options.output.isDirectory())
        return "the output is a folder: " + options.output.getFullPathName();

    if (! options.output.getParentDirectory().isDirectory())
        return "the output folder does not exist: " + options.output.getParentDirectory().getFullPathName();

    // Every output is checked here, before the render, not when it is written.
    if (! options.output.getParentDirectory().hasWriteAccess())
        return "cannot write in the output folder " + options.output.getParentDirectory().getFullPathName();

    if (options.saveStateFile != juce::File())
    {
        const auto folder = options.saveStateFile.getParentDirectory();

        if (options.saveStateFile.isDirectory())
            return "--save-state names a folder: " + options.saveStateFile.getFullPathName();

        if (! folder.isDirectory())
            return "the folder for --save-state does not exist: " + folder.getFullPathName();

        // A state file that is already there must be writable itself, not just its folder.
        if (! folder.hasWriteAccess() || (options.saveStateFile.exists() && ! options.saveStateFile.hasWriteAccess()))
            return "cannot write the state file " + options.saveStateFile.getFullPathName();
    }

    struct NamedFile
    {
        const char* role;
        juce::File file;
    };

    // The last loop of this function picks entries 2, 3 and 4 by position, so a change of order
    // here must be carried over there.
    const std::array<NamedFile, 5> readFiles { { { "input", options.input },
                                                 { "sample file", options.sampleFile },
                                                 { "state file", options.stateFile },
                                                 { "MIDI file", options.midiFile },
                                                 { "key file", options.apiKeyFile } } };

    for (const auto& named : readFiles)
    {
        // A default File stands for an option that wasn't given.
        if (named.file == juce::File())
            continue;

        if (isSameFile (options.output, named.file))
            return juce::String ("refusing to overwrite the ") + named.role + " with the output: " + named.file.getFullPathName();

        // The state file that was loaded is exempt, so a state can be saved back over its own
        // source.
        if (options.saveStateFile != juce::File() && named.file != options.stateFile && isSameFile (options.saveStateFile, named.file))
            return juce::String ("refusing to write the state over the ") + named.role + ": " + named.file.getFullPathName();
    }

    if (options.saveStateFile != juce::File() && isSameFile (options.saveStateFile, options.output))
        return "the output and --save-state name the same file: " + options.output.getFullPathName();

    // The input's existence was checked at the top, and the sample file is left to loadSampleFile
    // in run(), which returns its own error text.
    for (const auto& named : { readFiles[2], readFiles[3], readFiles[4] })
        if (named.file != juce::File() && ! named.file.existsAsFile())
            return juce::String (named.role) + " not found: " + named.file.getFullPathName();

    return {};
}

juce::String RenderJob::openInput()
{
    auto file = std::make_unique<juce::FileInputStream> (options.input);

    // Checked before the buffer and the reader take the stream over, while its status can still
    // tell why the file didn't open.
    if (file->failedToOpen())
        return "cannot open " + options.input.getFullPathName() + ": " + file->getStatus().getErrorMessage();

    // The readers ask for a few kilobytes at a time; a large buffer turns thousands of system
    // calls into a few hundred.
    reader.reset (formatManager.createReaderFor (std::make_unique<juce::BufferedInputStream> (file.release(), inputBufferBytes, true)));

    if (reader == nullptr)
        return "cannot read " + options.input.getFullPathName() + ": not an audio file in a known format";

    if (reader->numChannels < 1)
        return options.input.getFullPathName() + " has no audio channels";

    // Written as a negated range so that a rate that is no number fails too; every comparison with
    // NaN is false.
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6))
        return options.input.getFullPathName() + " has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)";

    if (reader->lengthInSamples < 0)
        return options.input.getFullPathName() + " reports a negative length";

    if (reader->numChannels > 2)
        warn ("the input has " + juce::String (reader->numChannels) + " channels; the first two are rendered");

    // A WAV file cut short still reports the length its header declares; the reader fills the
    // missing end with silence.
    if (const auto lengths = wavDataLengths (options.input); lengths.has_value() && lengths->second < lengths->first)
    {
        // At least 1, because small formats round down to zero: one channel of 4 bits gives 4 / 8
        // = 0. For 16-bit stereo a frame has 4 bytes, so 600 of 1000 declared bytes are reported
        // as 150 of 250 frames.
        const auto bytesPerFrame = (juce::int64) juce::jmax (1, (int) reader->numChannels * (int) reader->bitsPerSample / 8);
        warn ("the input's sound data ends after " + juce::String (lengths->second / bytesPerFrame) + " frames ("
              + juce::String (lengths->second) + " bytes), before the " + juce::String (lengths->first / bytesPerFrame)
              + " frames (" + juce::String (lengths->first) + " bytes) its header declares; the rest is rendered as silence");
    }

    return {};
}

juce::String RenderJob::restoreState()
{
    if (options.stateFile == juce::File())
        return {};

    juce::MemoryBlock blob;

    if (! options.stateFile.loadFileAsData (blob))
        return "cannot read the state file " + options.stateFile.getFullPathName();

    // Checked before the processor sees the data, so a wrong file ends the job with a message
    // instead of a render with unintended settings.
    if (! isUsableState (blob))
        return options.stateFile.getFullPathName() + " is not a saved Vexatone state";

    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    return {};
}

juce::String RenderJob::applyPreset()
{
    // A negative preset means none was asked for. The function can't fail, but it returns a text
    // so that it fits the list of steps in run().
    if (options.preset >= 0)
        processor->setCurrentProgram (options.preset);

    return {};
}

juce::String RenderJob::askAssistant()
{
    if (options.apiKeyFile != juce::File())
    {
        const auto key = options.apiKeyFile.loadFileAsString().trim();

        if (key.isEmpty())
            warn ("the key file is empty, so the local Ollama server is asked");

        // An empty key is passed on as well, after the warning. The key and the settings below
        // must be in place before the request starts.
        processor->setApiKey (key);
    }

    if (options.geminiHost.isNotEmpty() || options.ollamaUrl.isNotEmpty() || options.ollamaModel.isNotEmpty())
    {
        // The settings take addresses without a trailing slash; the paths are appended.
        auto settings = processor->getAssistantSettings();

        // Starts from the processor's current settings, so each field without an option keeps its
        // value.
        if (options.geminiHost.isNotEmpty())
            settings.geminiHost = options.geminiHost.trimCharactersAtEnd ("/");
        if (options.ollamaUrl.isNotEmpty())
            settings.ollamaAddress = options.ollamaUrl.trimCharactersAtEnd ("/");
        if (options.ollamaModel.isNotEmpty())
            settings.ollamaModel = options.ollamaModel;

        processor->setAssistantSettings (settings);
    }

    // The key and the addresses are set even without a description; only the request itself
    // depends on one.
    if (! options.description.has_value())
        return {};

    // The request blocks for the whole exchange, and its results arrive on the message thread,
    // which is this one: run it on its own thread and pump the message loop until it answers.
    struct Exchange
    {
        // The event is waited on twice, in the loop and again after it. One that reset itself
        // would be used up by the first wait and block the second for good.
        juce::WaitableEvent finished { true }; // stays signalled once set
        std::atomic<bool> answered { false };
        juce::String text;
    };

    // Shared by this function, the thread and the reply callback, so it lives until the last of
    // them lets go.
    auto exchange = std::make_shared<Exchange>();
    auto* target = processor.get();
    const auto description = *options.description;

    const auto launched = juce::Thread::launch ([exchange, target, description]
                                                {
        target->requestParametersFromText (description, [exchange] (const juce::String& text)
        {
            exchange->text = text;
            // Set after the text, so whoever sees the flag can read the complete text.
            exchange->answered = true;
        });

        // Signalled when the request has returned, which may be before its answer is delivered.
        exchange->finished.signal(); });

    if (! launched)
        return "could not start the assistant's request";

    auto* messageManager = juce::MessageManager::getInstance();

    while (! exchange->answered)
    {
        // Runs the message loop for 20 ms at a time, which gives the answer a chance to arrive
        // between two looks at the flag.
        messageManager->runDispatchLoopUntil (20);

        // A wait of zero only asks whether the request has returned. From then on the answer has
        // at most 50 rounds of 20 ms, about a second, to come out of the queue.
        if (exchange->finished.wait (0))
        {
            // The answer was posted before the request returned; let the queue deliver it.
            for (int i = 0; i < 50 && ! exchange->answered; ++i)
                messageManager->runDispatchLoopUntil (20);

            break;
        }
    }

    // The thread uses the processor through a bare pointer, so this function must not return, and
    // let the processor be destroyed, while the request still runs. The answer can arrive before
    // that point.
    exchange->finished.wait (-1);

    if (! exchange->answered)
        return "the assistant gave no answer";

    const auto& text = exchange->text;

    // Failures arrive as ordinary reply text and are told apart by these two beginnings.
    if (text.startsWith ("Gemini error: ") || text.startsWith ("Ollama error: "))
        return text;

    if (onAssistantText != nullptr)
        onAssistantText (text);

    // Not a failure (the model answered), but the render goes on with nothing the user asked for.
    if (vexatone::countReplySettings (text) == 0)
        warn ("the assistant's reply held no settings, so none were changed");

    return {};
}

juce::String RenderJob::applyAssignments()
{
    // Runs after the preset, the state and the assistant, so a value assigned by hand wins over
    // theirs. With two assignments to one id, the later one stays.
    for (const auto& assignment : options.assignments)
    {
        auto* parameter = findParameter (*processor, assignment.id);

        if (parameter == nullptr)
            return "the processor has no parameter '" + assignment.id + "'";

        setAsHost (*parameter, assignment.value);
    }

    // After the assignments, so the option also overrides a value assigned to "freeze".
    if (options.freeze)
        if (auto* freeze = findParameter (*processor, "freeze"))
            setAsHost (*freeze, 1.0f);

    if (options.latch)
        processor->glitchEngaged = true;

    return {};
}

juce::String RenderJob::collectTriggers (juce::int64 totalFrames, std::vector<juce::int64>& triggerFrames)
{
    // Gathers events in two lists: triggerFrames for the option's times and the latch, and
    // midiNotes for the file's notes. Both must end up in ascending order, because render() walks
    // each once with a cursor that doesn't go back.
    std::vector<double> seconds (options.triggerSeconds);

    // The latch counts as a trigger at the very start.
    if (options.latch)
        seconds.push_back (0.0);

    if (options.midiFile != juce::File())
    {
        std::vector<juce::MidiMessage> notes;

        if (auto error = MidiFileNotes::read (options.midiFile, notes); error.isNotEmpty())
            return error;

        auto noteOns = 0;
        const auto rate = reader->sampleRate;

        for (const auto& message : notes)
        {
            const auto time = message.getTimeStamp();
            // Capped before rounding: a MIDI file's time can lie far past the end, beyond what
            // the integer holds, and llround would turn it into a position before the start.
            const auto frame = (juce::int64) std::llround (std::min (time * rate, (double) totalFrames));

            if (message.isNoteOn())
            {
                // Counted before the check against the end, so the warning below is about a file
                // without note-ons, not about notes that come too late.
                ++noteOns;

                // Frames run from 0 to totalFrames - 1: at 48000 Hz a note at 2 s is frame 96000,
                // the first one past a render of 2 s. Frame 0 of an empty render is let through.
                if (frame >= totalFrames && ! (frame == 0 && totalFrames == 0))
                {
                    warn ("no event at " + secondsText (time) + ": the render ends at " + secondsText ((double) totalFrames / rate));
                    continue;
                }
            }

            // Note-ons past the end have already been skipped with a warning; note-offs past it
            // are dropped here without one.
            if (frame < totalFrames || frame == 0)
                midiNotes.emplace_back (frame, message);
        }

        // Offs before ons at one frame: a note that ends where the next begins lets it sound.
        std::stable_sort (midiNotes.begin(), midiNotes.end(), [] (const auto& a, const auto& b)
                          { return a.first < b.first || (a.first == b.first && a.second.isNoteOff() && b.second.isNoteOn()); });

        if (noteOns == 0)
            warn ("the MIDI file holds no note-on, so it starts no event");
    }

    const auto rate = reader->sampleRate;

    for (const auto s : seconds)
    {
        const auto frame = (juce::int64) std::llround (s * rate);

        if (frame >= totalFrames && ! (frame == 0 && totalFrames == 0))
            warn ("no event at " + secondsText (s) + ": the render ends at " + secondsText ((double) totalFrames / rate));
        else
            triggerFrames.push_back (frame);
    }

    // The latch's zero was appended after the given times, and those may come in any order.
    std::sort (triggerFrames.begin(), triggerFrames.end());
    return {};
}

void RenderJob::tellWhenOnlyEventsWouldSound (double changeDb)
{
    // Below this the settings leave the input as it was, to the ear: they play with events.
    constexpr double audibleChangeDb = -40.0;

    // The change is a ratio of energies, and -40 dB is one ten-thousandth: a change of 0.00005 of
    // the input's energy is about -43 dB and warns, while 0.01 is -20 dB and doesn't.
    if (changeDb < audibleChangeDb)
        warn ("these settings changed the input by only " + juce::String (changeDb, 1)
              + " dB: they play with events; give --trigger, --midi, --latch or --freeze");
}

juce::String RenderJob::render (const std::vector<juce::int64>& triggerFrames, juce::int64 inputFrames, juce::int64 totalFrames)
{
    const auto numChannels = processor->getTotalNumOutputChannels();
    const auto rate = reader->sampleRate;
    const auto blockSize = options.blockSize;

    // Written beside the target and moved over it at the end, so a failed render leaves no
    // half-written file under the output's name.
    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    // Declared after the temporary file, so on an early return the stream is closed before the
    // temporary file is cleaned up.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        return "cannot write in " + options.output.getParentDirectory().getFullPathName() + ": "
               + stream->getStatus().getErrorMessage();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels,
                                                                          options.bitsPerSample, {}, 0));

    // Until this check has passed, the stream still belongs to the unique_ptr, which deletes it on
    // the way out.
    if (writer == nullptr)
        return "cannot write a " + juce::String (options.bitsPerSample) + "-bit WAV file at " + juce::String (rate) + " Hz";

    stream.release(); // the writer owns it now

    // A short render gets no more chunks, nor longer ones, than its frames fill.
    const auto blocksToRender = std::max ((juce::int64) 1, (totalFrames + blockSize - 1) / blockSize);
    // Both divisions round up: 1000 frames in blocks of 512 make 2 blocks, so a chunk holds at
    // most 1024 frames. The minimum of one block keeps chunkFrames above zero for an empty render,
    // where the next line would otherwise divide by zero.
    const auto chunkFrames = (int) std::min ((juce::int64) RenderPipeline::chunkFramesFor (blockSize), blocksToRender * blockSize);
    const auto chunksToRender = (totalFrames + chunkFrames - 1) / chunkFrames;
    RenderPipeline pipeline (numChannels, chunkFrames, (int) juce::jlimit ((juce::int64) 1, (juce::int64) pipelineChunks, chunksToRender));

    // Everything the stages use is made here, before the threads start.
    juce::AudioBuffer<float> block;
    // Two entries are enough because run() sets up one or two channels.
    std::array<float*, 2> blockChannels {};
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    size_t nextTrigger = 0, nextNote = 0;
    // Null when no tempo was given; the process stage then leaves the position out.
    auto* renderPlayHead = dynamic_cast<RenderPlayHead*> (playHead.get());

    // How much the effect changes the input, to tell a user whose settings only sound with events.
    const auto anyEvents = ! options.triggerSeconds.empty() || options.midiFile != juce::File() || options.latch || options.freeze;
    // One stretch of blockSize samples per channel, or nothing when there are events, since the
    // change is then not measured.
    std::vector<float> dryCopy (anyEvents ? 0 : (size_t) (numChannels * blockSize));
    double inputEnergy = 0.0, changeEnergy = 0.0;

    const auto checkClipping = options.bitsPerSample < 32;
    juce::int64 clippedSamples = 0, nonFiniteSamples = 0; // counted by the writer thread
    const auto writesFloats = writer->isFloatingPoint();
    juce::HeapBlock<int> integerSamples;
    std::array<int*, 2> integerTargets {};
    std::array<const int*, 3> integerChannels {}; // as the writer takes them, ending in a null

    if (! writesFloats)
    {
        integerSamples.allocate ((size_t) (numChannels * chunkFrames), true);

        // The same memory is seen twice: as targets the write stage fills, and as the constant
        // pointers the writer reads. Channel ch starts at ch * chunkFrames.
        for (int ch = 0; ch < numChannels; ++ch)
            integerChannels[(size_t) ch] = integerTargets[(size_t) ch] = integerSamples + ch * chunkFrames;
    }

    RenderPipeline::Stages stages;

    stages.read = [this, inputFrames, numChannels] (juce::AudioBuffer<float>& chunk, juce::int64 start, int n)
    {
        // Cleared first, so frames past the input's end are silent; that is how the tail is made.
        // With 1000 input frames, a chunk of 512 starting at 768 reads 232 and leaves 280 at zero.
        chunk.clear (0, n);

        // A failed read leaves silence, as a short file does; only writing can fail a render.
        if (start < inputFrames)
            reader->read (&chunk, 0, (int) std::min ((juce::int64) n, inputFrames - start), start, true, numChannels > 1);

        return true;
    };

    stages.process = [&] (juce::AudioBuffer<float>& chunk, juce::int64 chunkStart, int chunkFrameCount)
    {
        // Cuts the chunk into blocks no longer than prepareToPlay was told; the last one may be
        // shorter.
        for (int offset = 0; offset < chunkFrameCount; offset += blockSize)
        {
            const auto n = std::min (blockSize, chunkFrameCount - offset);
            const auto position = chunkStart + offset;

            for (int ch = 0; ch < numChannels; ++ch)
                blockChannels[(size_t) ch] = chunk.getWritePointer (ch, offset);

            // The block points into the chunk without copying, so the processor's output replaces
            // the input in place.
            block.setDataToReferTo (blockChannels.data(), numChannels, n);

            // Each trigger is a tap at its own sample of the block, each note at its own, as a
            // host delivers them.
            midi.clear();

            // Events are given as offsets into the block: in the block at 1024, a trigger at frame
            // 1100 is a tap at sample 76. The cursor then stays on the first event of a later
            // block.
            for (; nextTrigger < triggerFrames.size() && triggerFrames[nextTrigger] < position + n; ++nextTrigger)
                processor->scheduleTap ((int) (triggerFrames[nextTrigger] - position));

            for (; nextNote < midiNotes.size() && midiNotes[nextNote].first < position + n; ++nextNote)
                midi.addEvent (midiNotes[nextNote].second, (int) (midiNotes[nextNote].first - position));

            // Moved before processBlock, so a processor that asks for the position gets the start
            // of this block.
            if (renderPlayHead != nullptr)
                renderPlayHead->setFrame (position);

            // Copied now because processing overwrites the samples in place.
            if (! anyEvents)
                for (int ch = 0; ch < numChannels; ++ch)
                    std::copy (blockChannels[(size_t) ch], blockChannels[(size_t) ch] + n, dryCopy.begin() + ch * blockSize);

            processor->processBlock (block, midi);

            for (int ch = 0; ch < numChannels && ! anyEvents; ++ch)
            {
                const auto* dry = dryCopy.data() + ch * blockSize;
                const auto* wet = blockChannels[(size_t) ch];

                for (int i = 0; i < n; ++i)
                {
                    // Sums over the whole render and all channels; their ratio becomes the change
                    // in dB at the end.
                    inputEnergy += (double) dry[i] * dry[i];
                    changeEnergy += ((double) wet[i] - dry[i]) * ((double) wet[i] - dry[i]);
                }
            }

            if (onProgress != nullptr)
                onProgress (position + n, totalFrames, rate);
        }
    };

    stages.write = [&] (const juce::AudioBuffer<float>& chunk, int n)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* samples = chunk.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
            {
                // Tested first, so an infinite sample counts as not finite and not as clipped as
                // well. The counts are of single samples, so a stereo frame can add two.
                if (! std::isfinite (samples[i]))
                    ++nonFiniteSamples;
                else if (checkClipping && std::abs (samples[i]) > 1.0f)
                    ++clippedSamples;
            }
        }

        if (writesFloats)
            return writer->writeFromAudioSampleBuffer (chunk, 0, n);

        for (int ch = 0; ch < numChannels; ++ch)
            toFullScaleIntegers (integerTargets[(size_t) ch], chunk.getReadPointer (ch), n);

        return writer->write (integerChannels.data(), n);
    };

    // Called after the settings are applied and before the pipeline starts; releaseResources
    // follows at once, so the error returns below need not see to it.
    processor->prepareToPlay (rate, blockSize);
    const auto outcome = pipeline.run (totalFrames, stages);
    processor->releaseResources();

    // Stored before the outcome is checked, so a failed render still reports its counts. The
    // frames written, the channels and the rate are filled in once the file is in place.
    summary.clippedSamples = clippedSamples;
    summary.nonFiniteSamples = nonFiniteSamples;

    if (outcome == RenderPipeline::Outcome::couldNotStart)
        return "could not start the render's reader and writer threads";

    // The flush is tried only after a finished run; it can still fail on the last data.
    if (outcome != RenderPipeline::Outcome::finished || ! writer->flush())
        return "writing " + options.output.getFullPathName() + " failed (disk full?)";

    // Destroying the writer completes the file and closes its stream, which must happen before the
    // file is moved over the target.
    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + options.output.getFullPathName();

    summary.framesWritten = totalFrames;
    summary.numChannels = numChannels;
    summary.sampleRate = rate;

    // Only settings someone chose: the defaults are meant to pass the input.
    const auto settingsChosen = options.preset > 0 || options.stateFile != juce::File() || ! options.assignments.empty()
                                || options.description.has_value();

    // A silent input is left out, since the ratio would divide by zero. The floor of 1.0e-30 keeps
    // the logarithm finite when nothing changed: with an input energy of 1 that gives -300 dB.
    if (! anyEvents && settingsChosen && inputEnergy > 0.0)
        tellWhenOnlyEventsWouldSound (10.0 * std::log10 (std::max (changeEnergy, 1.0e-30) / inputEnergy));

    if (summary.nonFiniteSamples > 0)
        warn (juce::String (summary.nonFiniteSamples) + " output samples were not finite numbers");

    if (summary.clippedSamples > 0)
        warn (juce::String (summary.clippedSamples) + " output samples were beyond full scale and were clipped in the "
              + juce::String (options.bitsPerSample) + "-bit file; lower the gain or use --bits 32");

    return {};
}

juce::String RenderJob::saveState()
{
    if (options.saveStateFile == juce::File())
        return {};

    // Taken after the render, so it holds the settings as the preset, state, assistant,
    // assignments and render left them.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    // Checked before writing, so an empty state can't replace a file that is already there.
    if (blob.isEmpty())
        return "the processor gave an empty state; nothing was written to " + options.saveStateFile.getFullPathName();

    if (! options.saveStateFile.replaceWithData (blob.getData(), blob.getSize()))
        return "cannot write the state file " + options.saveStateFile.getFullPathName();

    return {};
}

//==============================================================================
juce::String RenderJob::run()
{
    // Reset first, so a run that fails early doesn't show the numbers of an earlier one.
    summary = {};

    if (auto error = checkFiles(); error.isNotEmpty())
        return error;

    if (auto error = openInput(); error.isNotEmpty())
        return error;

    // Inputs with more channels are rendered in stereo from their first two; openInput has already
    // warned about it and refused files with none.
    const auto numChannels = (int) std::min (2u, reader->numChannels);
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    processor = std::make_unique<KorvaxProcessor>();

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);

    // The layout is set before the play details, and both sides get the same one, because the
    // process stage works in place.
    if (! processor->setBusesLayout (buses))
        return "the effect does not accept " + juce::String (numChannels) + " channels";

    processor->setPlayConfigDetails (numChannels, numChannels, reader->sampleRate, options.blockSize);

    if (options.bpm > 0.0)
    {
        // Owned by the job, while the processor keeps just a pointer to it. Without a tempo the
        // processor gets no play head from here.
        playHead = std::make_unique<RenderPlayHead> (options.bpm, reader->sampleRate);
        processor->setPlayHead (playHead.get());
    }

    if (options.seed.has_value())
        processor->setRandomSeed (*options.seed);

    // The order decides which setting wins: the state is loaded over the preset, the assistant
    // works on both, and assigned values come last. The list needs all four to share one
    // signature.
    for (auto step : { &RenderJob::applyPreset, &RenderJob::restoreState, &RenderJob::askAssistant, &RenderJob::applyAssignments })
        if (auto error = (this->*step)(); error.isNotEmpty())
            return error;

    if (options.sampleFile != juce::File())
        if (auto error = processor->loadSampleFile (options.sampleFile); error.isNotEmpty())
            return error;

    const auto inputFrames = reader->lengthInSamples;
    // The tail is added in frames: 0.5 s at 48000 Hz makes the output 24000 frames longer than the
    // input.
    const auto totalFrames = inputFrames + (juce::int64) std::llround (options.tailSeconds * reader->sampleRate);

    std::vector<juce::int64> triggerFrames;

    if (auto error = collectTriggers (totalFrames, triggerFrames); error.isNotEmpty())
        return error;

    if (auto error = render (triggerFrames, inputFrames, totalFrames); error.isNotEmpty())
        return error;

    // Reached only after a successful render, so a failed one leaves the state file untouched.
    return saveState();
}
