#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "engine/SampleLoop.h"

#include <functional>
#include <memory>

/**
    Loads dropped files into the sample loop without holding up the message thread: the file is
    decoded on a background thread and handed over on the message thread, with the same texts
    as a load on the calling thread.

    A load started while another is under way replaces it: the older decode stops within one
    block of the file, and only the newest file is handed over and reported. Message thread,
    apart from the decoding itself.
*/
class SampleLoader final : private juce::Timer
{
public:
    /** Receives the load's text: empty on success, else the text to show. */
    using Completion = std::function<void (const juce::String& error)>;

    explicit SampleLoader (SampleLoop& destination);

    /** Stops a decode under way (one block of the file at most); nothing is handed over or
        reported afterwards. */
    ~SampleLoader() override;

    /** Starts loading the file in the background. onDone runs on the message thread once the
        sound is handed over or refused, unless a newer load replaced this one first. */
    void loadInBackground (const juce::File& file, Completion onDone);

    /** Drops a load under way, as a newer load would: nothing of it is handed over or reported. */
    void cancel();

    /** True from loadInBackground until the newest load has been handed over or refused. */
    bool isLoading() const noexcept { return pendingGeneration != 0; }

    /** The file that the newest load is decoding; empty when none is. */
    const juce::File& getLoadingFile() const noexcept { return loadingFile; }

private:
    class DecodeJob;
    struct Link;

    void finish (juce::uint32 generation, const juce::String& error, SampleLoop::Sound& sound, const Completion& onDone);

    /** Frees the sound the audio thread left behind after a hand-over. */
    void timerCallback() override;

    SampleLoop& sampleLoop;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::ThreadPool> pool; // made by the first load: most instances never need it
    std::shared_ptr<Link> link;
    juce::uint32 lastGeneration = 0;
    juce::uint32 pendingGeneration = 0;
    juce::File loadingFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoader)
};
