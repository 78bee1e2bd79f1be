#pragma once

#include "engine/MessageThreadFlush.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/**
    Tells the host about a program change from the message thread.

    A host may select a program on the audio thread (a VST3 host automating "Program"). The
    processor then sets its parameters' values without notification, because notifying takes
    each parameter's listener lock, and posts here; a message-thread timer then tells the
    listeners (the plug-in wrapper, so the host) every parameter's current value and that the
    program changed.
*/
class ProgramChangeNotifier final
{
public:
    explicit ProgramChangeNotifier (juce::AudioProcessor& processorToReportFor);
    ~ProgramChangeNotifier();

    /** Any thread, lock-free: the parameters were set quietly and the host should hear of it. */
    void post() noexcept;

    /** Message thread: tells the listeners now, if a change was posted. */
    void flush();

    /** Message thread: while something else calls flush() as often (an open editor's clock),
        the own timer rests, so the process wakes up less. */
    void setFlushedElsewhere (bool flushedElsewhere) { flushTimer.setFlushedElsewhere (flushedElsewhere); }

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> pending { false };

    // Last, so its timer stops before anything it flushes goes.
    MessageThreadFlush flushTimer { [this]
                                    { flush(); } };
};
