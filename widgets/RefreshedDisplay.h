#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A display that shows what the processor publishes, refreshed every period: a refresh takes
    what is new and repaints only when the picture changed, which keeps an idle editor cheap.
    Alone it runs its own timer; an owner that shows several displays can drive them from its
    timer instead (Refresh::byOwner, then advance), so a window at rest wakes once per period
    rather than once per display.
*/
class RefreshedDisplay : public juce::Component,
                         private juce::Timer
{
public:
    /** Who calls refresh: the display's own timer, or its owner's. */
    enum class Refresh
    {
        ownTimer,
        byOwner
    };

    ~RefreshedDisplay() override;

    /** One tick of the display: takes what is new and repaints the widget, only when the
        picture changed. Returns whether it repainted. */
    bool refresh();

    /** For an owner's timer of another period: counts the time gone by and refreshes once for
        every whole period of this display, so it keeps its own rate. */
    void advance (int elapsedMs);

protected:
    RefreshedDisplay (int periodMs, Refresh refreshBy);

    /** Takes what is new for the current size; returns whether the picture changed. */
    virtual bool takeNewPicture() = 0;

private:
    void timerCallback() override;

    const int period;
    int msSinceRefresh = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshedDisplay)
};
