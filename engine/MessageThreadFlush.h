#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

/**
    Calls a hand-over's flush on the message thread every 50 ms: what the audio thread posted
    is held where it is meanwhile, so it may follow at this relaxed pace. While something else
    calls the flush as often (an open editor's clock), the timer rests, so the process wakes up
    less.
*/
class MessageThreadFlush final : private juce::Timer
{
public:
    explicit MessageThreadFlush (std::function<void()> flushToCall) : flush (std::move (flushToCall)) { startTimer (periodMs); }
    ~MessageThreadFlush() override { stopTimer(); }

    /** Message thread: whether something else calls the flush from now on. */
    void setFlushedElsewhere (bool flushedElsewhere)
    {
        if (flushedElsewhere)
            stopTimer();
        else
            startTimer (periodMs);
    }

private:
    void timerCallback() override { flush(); }

    static constexpr int periodMs = 50;
    const std::function<void()> flush;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadFlush)
};
