#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

/**
    When a display widget refreshes: every period on a timer of its own or, driven by its
    owner's timer of another period (advance), once for every whole period gone by. An owner
    that shows several displays drives them from its one timer, so a window at rest wakes once
    per period rather than once per display.
*/
class DisplayRefresh final : private juce::Timer
{
public:
    /** Who calls refresh: the display's own timer, or its owner's. */
    enum class Refresh
    {
        ownTimer,
        byOwner
    };

    DisplayRefresh (int periodMs, Refresh refreshBy, std::function<void()> refreshDisplay)
        : period (periodMs),
          refresh (std::move (refreshDisplay))
    {
        if (refreshBy == Refresh::ownTimer)
            startTimer (period);
    }

    ~DisplayRefresh() override { stopTimer(); }

    /** Counts the owner's time gone by and refreshes once for every whole period of the display. */
    void advance (int elapsedMs)
    {
        msSinceRefresh += juce::jmax (0, elapsedMs);

        if (msSinceRefresh < period)
            return;

        msSinceRefresh %= period;
        refresh();
    }

private:
    void timerCallback() override { refresh(); }

    const int period;
    const std::function<void()> refresh;
    int msSinceRefresh = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayRefresh)
};
