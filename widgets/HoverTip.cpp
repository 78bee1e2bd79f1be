#include "widgets/HoverTip.h"

HoverTip::HoverTip (int delayBeforeTipMs) : delayMs ((juce::uint32) juce::jmax (0, delayBeforeTipMs))
{
    // Not opaque: the look and feel rounds the tip's corners, and what lies under them shows.
    setAlwaysOnTop (true);
    setAccessible (false);
    setVisible (false);

    // The mouse goes through to what lies under the tip.
    setInterceptsMouseClicks (false, false);

    // A tip can lie over a display that repaints 30 times a second: kept as an image, it is
    // copied there each time rather than laid out and drawn anew.
    setBufferedToImage (true);
}

juce::String HoverTip::tipOf (juce::Component& component)
{
    // As JUCE's tooltip window asks: no tip while a button is held, or behind a modal window.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();

    return {};
}

void HoverTip::mouseMovedOver (juce::Component& under, juce::Point<int> positionInOwner, juce::uint32 nowMs)
{
    const auto sameComponent = hasMouse && underMouse.getComponent() == &under;

    if (sameComponent && positionInOwner == mousePosition)
        return;

    const auto tip = tipOf (under);
    const auto tipChanged = ! sameComponent || tip != tipUnderMouse;

    underMouse = &under;
    tipUnderMouse = tip;
    mousePosition = positionInOwner;
    hasMouse = true;
    dismissed = false;

    if (tipChanged || positionInOwner.getDistanceFrom (restPosition) > restRadius)
    {
        restStartMs = nowMs;
        restPosition = positionInOwner;
    }

    if (isVisible())
    {
        if (tip.isEmpty())
            hide (nowMs);
        else if (tipChanged)
            show();

        return;
    }

    // Moving on from one tip to the next shows the next at once.
    if (tipChanged && tip.isNotEmpty() && hiddenAtMs != 0 && nowMs - hiddenAtMs < followOnMs)
        show();
}

void HoverTip::mouseLeft (juce::uint32 nowMs)
{
    hasMouse = false;
    underMouse = nullptr;
    tipUnderMouse = {};

    if (isVisible())
        hide (nowMs);
}

void HoverTip::mousePressed()
{
    dismissed = true;
    hiddenAtMs = 0;
    shownTip = {};
    setVisible (false);
}

void HoverTip::advance (juce::uint32 nowMs)
{
    if (! isVisible() && hasMouse && ! dismissed && tipUnderMouse.isNotEmpty() && nowMs - restStartMs >= delayMs)
        show();
}

void HoverTip::show()
{
    if (shownTip != tipUnderMouse)
    {
        shownTip = tipUnderMouse;
        repaint();
    }

    // Placed as JUCE's tooltip window places a tip inside a component: beside the mouse, within
    // the owner.
    if (auto* owner = getParentComponent())
        setBounds (getLookAndFeel().getTooltipBounds (shownTip, mousePosition, owner->getLocalBounds()));

    setVisible (true);
    toFront (false);
}

void HoverTip::hide (juce::uint32 nowMs)
{
    shownTip = {};
    hiddenAtMs = juce::jmax ((juce::uint32) 1, nowMs);
    setVisible (false);
}

void HoverTip::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, shownTip, getWidth(), getHeight());
}
