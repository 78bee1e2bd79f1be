#include "widgets/RefreshedDisplay.h"

RefreshedDisplay::RefreshedDisplay (int periodMs, Refresh refreshBy) : period (periodMs)
{
    if (refreshBy == Refresh::ownTimer)
        startTimer (period);
}

RefreshedDisplay::~RefreshedDisplay()
{
    stopTimer();
}

bool RefreshedDisplay::refresh()
{
    // Repainting an unchanged picture would draw the same pixels again.
    if (! takeNewPicture())
        return false;

    repaint();
    return true;
}

void RefreshedDisplay::advance (int elapsedMs)
{
    msSinceRefresh += juce::jmax (0, elapsedMs);

    if (msSinceRefresh < period)
        return;

    msSinceRefresh %= period;
    refresh();
}

void RefreshedDisplay::timerCallback()
{
    refresh();
}
