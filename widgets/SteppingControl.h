#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    What the editor's stepped value controls (the knobs, the strip's value boxes) share: the keys
    that step them, and the bracket that makes one change one gesture for the host.
*/
namespace SteppingControl
{
/** The arrows step once (up and right raise the value), Page Up and Page Down pageSteps times
    where the control takes them (0: it does not), Home and End go to the range's ends. False for
    a key the control has no use for, which then goes on to its parent. */
template <typename StepBy, typename GoToEnd>
bool handleKey (const juce::KeyPress& key, int pageSteps, StepBy&& stepBy, GoToEnd&& goToEnd)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        stepBy (1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepBy (-1);
    else if (pageSteps != 0 && code == juce::KeyPress::pageUpKey)
        stepBy (pageSteps);
    else if (pageSteps != 0 && code == juce::KeyPress::pageDownKey)
        stepBy (-pageSteps);
    else if (code == juce::KeyPress::homeKey)
        goToEnd (false);
    else if (code == juce::KeyPress::endKey)
        goToEnd (true);
    else
        return false;

    return true;
}

/** Runs one change between the control's onDragStart and onDragEnd, either of which may be
    unset, so the owner reports it to a host as one gesture. */
template <typename Change>
void asGesture (const std::function<void()>& onDragStart, const std::function<void()>& onDragEnd, Change&& change)
{
    if (onDragStart != nullptr)
        onDragStart();

    change();

    if (onDragEnd != nullptr)
        onDragEnd();
}
} // namespace SteppingControl
