#pragma once

#include "engine/MessageThreadFlush.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/**
    Carries MIDI controller values from the audio thread to their host parameters.

    Assigning a JUCE parameter with notification takes the parameter's listener lock, which the
    audio thread must not wait for. So the audio thread only posts the value here; a message-thread
    timer assigns it to the parameter. Until the parameter holds it, the block refresh keeps the
    posted value in force, so the controller's value lasts from the block it arrived in.
*/
class ControllerHandOver final
{
public:
    ControllerHandOver();
    ~ControllerHandOver();

    /** Adds a parameter whose controller values travel through this hand-over; returns its index. */
    int addTarget (juce::RangedAudioParameter& parameter);

    /** Audio thread: the controller's latest value for a target. Lock-free. */
    void post (int target, float value) noexcept;

    /** Audio thread: the posted value still waiting for its parameter, if any. */
    bool getPending (int target, float& value) const noexcept;

    /** Message thread: a newer write to this parameter supersedes a waiting controller value. */
    void discard (const juce::RangedAudioParameter& parameter) noexcept;

    /** Assigns every waiting value to its parameter now (message thread). */
    void flush();

    static constexpr int maxTargets = 4;

    /** Message thread: while something else calls flush() as often (an open editor's clock),
        the own timer rests, so the process wakes up less. */
    void setFlushedElsewhere (bool flushedElsewhere) { flushTimer.setFlushedElsewhere (flushedElsewhere); }

private:
    std::array<juce::RangedAudioParameter*, maxTargets> parameters {};
    std::array<std::atomic<float>, maxTargets> pending {};
    int numTargets = 0;

    // Last, so its timer stops before anything it flushes goes.
    MessageThreadFlush flushTimer { [this]
                                    { flush(); } };
};
