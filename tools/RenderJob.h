#pragma once

#include "tools/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

class KorvaxProcessor;

/**
    One offline render: reads the input file, drives a KorvaxProcessor through the calls a host
    makes (setPlayConfigDetails, prepareToPlay, processBlock, releaseResources) and writes a WAV
    file. Runs on the message thread: the processor's parameters, state and assistant expect it.
    While the render runs, a reader thread decodes ahead and a writer thread stores behind the
    processing, which stays on the calling thread.
*/
class RenderJob
{
public:
    explicit RenderJob (RenderOptions optionsToUse);
    ~RenderJob();

    /** Does the whole job. Returns an empty string on success, else a ready-to-show message. */
    juce::String run();

    /** Notes that do not stop the render (a trigger after the end, clipped samples). */
    std::function<void (const juce::String&)> onWarning;

    /** The assistant's text, when --describe was given and the service answered. */
    std::function<void (const juce::String&)> onAssistantText;

    /** Frames rendered so far and in total, after every block. */
    std::function<void (juce::int64 framesDone, juce::int64 totalFrames, double sampleRate)> onProgress;

    /** What the render produced, once run() has succeeded. */
    struct Summary
    {
        juce::int64 framesWritten = 0;
        int numChannels = 0;
        double sampleRate = 0.0;
        juce::int64 clippedSamples = 0;
        juce::int64 nonFiniteSamples = 0;
    };

    const Summary& getSummary() const noexcept { return summary; }

    /** True when both names lead to one file (same path, or the same file through a link). */
    static bool isSameFile (const juce::File& a, const juce::File& b);

    /** True when the processor's own state reader accepts the blob. */
    static bool isUsableState (const juce::MemoryBlock& blob);

private:
    juce::String checkFiles() const;
    juce::String openInput();
    juce::String restoreState();
    juce::String applyPreset();
    juce::String askAssistant();
    juce::String applyAssignments();
    juce::String collectTriggers (juce::int64 totalFrames, std::vector<juce::int64>& triggerFrames);
    juce::String render (const std::vector<juce::int64>& triggerFrames, juce::int64 inputFrames, juce::int64 totalFrames);
    void tellWhenOnlyEventsWouldSound (double changeDb);
    juce::String saveState();
    void warn (const juce::String& message);

    /** Chunks in flight between the reader, the processing and the writer. */
    static constexpr int pipelineChunks = 6;
    static constexpr int inputBufferBytes = 1 << 18;

    RenderOptions options;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<KorvaxProcessor> processor;
    std::unique_ptr<juce::AudioPlayHead> playHead;
    Summary summary;

    /** The MIDI file's notes (ons and offs), at their frames, in time order. */
    std::vector<std::pair<juce::int64, juce::MidiMessage>> midiNotes;
};
