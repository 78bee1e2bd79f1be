#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/**
    Whether a widget draws its focus ring. The ring shows only while focus arrived from the
    keyboard (Tab), so a mouse click or a window handing focus to its first control leaves the
    picture exactly as designed.
*/
class KeyboardFocusRing
{
public:
    void focusGained (juce::Component& owner, juce::Component::FocusChangeType cause)
    {
        shown = cause == juce::Component::focusChangedByTabKey;
        owner.repaint();
    }

    void focusLost (juce::Component& owner)
    {
        if (std::exchange (shown, false))
            owner.repaint();
    }

    bool isShown (const juce::Component& owner) const { return shown && owner.hasKeyboardFocus (false); }

    /** A thin pink outline just inside the widget's bounds. */
    static void draw (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize)
    {
        g.setColour (juce::Colour (0xD9FF44AA));
        g.drawRoundedRectangle (bounds.reduced (1.0f), cornerSize, 1.5f);
    }

private:
    bool shown = false;
};
