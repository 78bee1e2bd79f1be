#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The tip of the control the mouse rests on, shown inside its owner (so each instance in a host
    shows only its own), as JUCE's tooltip window shows it: after the mouse has rested on a
    control with a tip for a while, beside the mouse, until the mouse moves to another tip,
    leaves the owner, or presses a button.
    It polls nothing: the owner tells it where the mouse moves, from the mouse events it hears
    anyway, and lets it count the delay on its own clock. JUCE's tooltip window asks the X server
    for the pointer about eighteen times a second, from two timers of its own, for as long as it
    exists; and a tip stays for as long as the mouse rests on a knob while the music plays.
*/
class HoverTip final : public juce::Component
{
public:
    explicit HoverTip (int delayBeforeTipMs);

    /** The mouse moved onto or over this component of the owner's (the owner itself or one inside
        it), to this position in the owner. A move to where the mouse already was (JUCE sends
        such moves when components change under a resting mouse) changes nothing. */
    void mouseMovedOver (juce::Component& under, juce::Point<int> positionInOwner, juce::uint32 nowMs);

    /** The mouse left the component it was over; another may take it at once. */
    void mouseLeft (juce::uint32 nowMs);

    /** A button or the wheel: the tip goes, and comes again only once the mouse has moved. */
    void mousePressed();

    /** Shows the tip once the mouse has rested on it long enough. */
    void advance (juce::uint32 nowMs);

    bool isShowingTip() const noexcept { return isVisible(); }
    const juce::String& getShownTip() const noexcept { return shownTip; }

    void paint (juce::Graphics&) override;

    /** A tip shows again at once, without the delay, when the mouse reaches another one this soon
        after the last went. */
    static constexpr juce::uint32 followOnMs = 500;

    /** How far the mouse may stray while resting before the delay starts again. */
    static constexpr int restRadius = 12;

private:
    const juce::uint32 delayMs;
    juce::Component::SafePointer<juce::Component> underMouse;
    juce::String tipUnderMouse, shownTip;
    juce::Point<int> mousePosition, restPosition;
    juce::uint32 restStartMs = 0, hiddenAtMs = 0;
    bool hasMouse = false, dismissed = false;

    static juce::String tipOf (juce::Component&);
    void show();
    void hide (juce::uint32 nowMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTip)
};
