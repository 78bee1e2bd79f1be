#include "WidgetTestHelpers.h"

#include "widgets/HoverTip.h"

using namespace widgettest;

namespace
{
constexpr int delayMs = 700;

class TippedBox final : public juce::Component,
                        public juce::SettableTooltipClient
{
};

/** An owner with two controls that have tips and one that has none, and the tip over them. */
struct Owner
{
    juce::Component owner;
    TippedBox knob, pad;
    juce::Component plain;
    HoverTip tip { delayMs };

    Owner()
    {
        owner.setSize (400, 300);
        knob.setBounds (10, 10, 50, 50);
        pad.setBounds (100, 10, 50, 50);
        plain.setBounds (200, 10, 50, 50);
        knob.setTooltip ("Knob tip");
        pad.setTooltip ("Pad tip");

        for (auto* c : { (juce::Component*) &knob, (juce::Component*) &pad, &plain })
            owner.addAndMakeVisible (c);

        owner.addChildComponent (tip);
    }
};
} // namespace

TEST (HoverTip, ShowsOnceTheMouseHasRestedAndStaysWhileItRests)
{
    Owner o;
    o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
    o.tip.advance (1000 + delayMs - 1);
    EXPECT_FALSE (o.tip.isShowingTip());

    o.tip.advance (1000 + delayMs);
    ASSERT_TRUE (o.tip.isShowingTip());
    EXPECT_EQ (o.tip.getShownTip(), "Knob tip");
    EXPECT_TRUE (o.owner.getLocalBounds().contains (o.tip.getBounds()));
    EXPECT_FALSE (o.tip.getBounds().contains (30, 30)) << "the tip lies beside the mouse, not under it";

    // JUCE's moves to where the mouse already rests, and any number of ticks, leave it.
    o.tip.mouseMovedOver (o.knob, { 30, 30 }, 60000);
    o.tip.advance (120000);
    EXPECT_TRUE (o.tip.isShowingTip());

    // A move within the control keeps the tip where it is.
    const auto shownAt = o.tip.getBounds();
    o.tip.mouseMovedOver (o.knob, { 40, 35 }, 120010);
    EXPECT_TRUE (o.tip.isShowingTip());
    EXPECT_EQ (o.tip.getBounds(), shownAt);

    // Drawn as the look and feel draws a tooltip: its background inside, opaque.
    const auto picture = render (o.owner);
    savePng (picture, "hover-tip");
    const auto background = o.owner.getLookAndFeel().findColour (juce::TooltipWindow::backgroundColourId);
    EXPECT_EQ (picture.getPixelAt (o.tip.getX() + 3, o.tip.getBounds().getCentreY()), juce::Colours::black.overlaidWith (background));
}

TEST (HoverTip, TheDelayStartsAgainWhenTheMouseStraysOrReachesAnotherTip)
{
    struct Case
    {
        const char* what;
        bool ontoPad;
        juce::Point<int> position;
        bool restarts;
    };

    const Case cases[] {
        { "a few pixels within the control", false, { 35, 38 }, false },
        { "further than the rest radius", false, { 30, 30 + HoverTip::restRadius + 1 }, true },
        { "onto another control's tip", true, { 120, 30 }, true },
    };

    for (const auto& c : cases)
    {
        Owner o;
        o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
        o.tip.mouseMovedOver (c.ontoPad ? (juce::Component&) o.pad : (juce::Component&) o.knob, c.position, 1500);
        o.tip.advance (1000 + delayMs);
        EXPECT_EQ (o.tip.isShowingTip(), ! c.restarts) << c.what;

        o.tip.advance (1500 + delayMs);
        EXPECT_TRUE (o.tip.isShowingTip()) << c.what;
    }
}

TEST (HoverTip, GoesWhenTheMouseLeavesPressesOrFindsNoTip)
{
    // Onto a control without a tip.
    {
        Owner o;
        o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
        o.tip.advance (2000);
        o.tip.mouseMovedOver (o.plain, { 220, 30 }, 2100);
        EXPECT_FALSE (o.tip.isShowingTip());
        o.tip.advance (9000);
        EXPECT_FALSE (o.tip.isShowingTip());
    }

    // Out of a control and straight onto the next: the next tip shows at once, but not after a
    // pause longer than the follow-on.
    for (const auto pauseMs : { 10u, HoverTip::followOnMs + 1 })
    {
        Owner o;
        o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
        o.tip.advance (2000);
        o.tip.mouseLeft (2100);
        EXPECT_FALSE (o.tip.isShowingTip());
        o.tip.advance (9000);
        EXPECT_FALSE (o.tip.isShowingTip()) << "no tip with the mouse gone";

        o.tip.mouseMovedOver (o.pad, { 120, 30 }, 2100 + pauseMs);
        EXPECT_EQ (o.tip.isShowingTip(), pauseMs < HoverTip::followOnMs) << pauseMs;
        EXPECT_EQ (o.tip.getShownTip(), pauseMs < HoverTip::followOnMs ? "Pad tip" : "");
    }

    // A press: gone, and back only after the mouse moves and rests again.
    {
        Owner o;
        o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
        o.tip.advance (2000);
        o.tip.mousePressed();
        EXPECT_FALSE (o.tip.isShowingTip());
        o.tip.mouseMovedOver (o.knob, { 30, 30 }, 3000);
        o.tip.advance (9000);
        EXPECT_FALSE (o.tip.isShowingTip()) << "the mouse has not moved since the press";

        o.tip.mouseMovedOver (o.knob, { 31, 30 }, 10000);
        o.tip.advance (10000 + delayMs);
        EXPECT_TRUE (o.tip.isShowingTip());
    }
}

TEST (HoverTip, TakesNoClicksAndIsNotForScreenReaders)
{
    Owner o;
    o.tip.mouseMovedOver (o.knob, { 30, 30 }, 1000);
    o.tip.advance (2000);
    ASSERT_TRUE (o.tip.isShowingTip());

    const auto overTip = o.tip.getBounds().getCentre();
    EXPECT_NE (o.owner.getComponentAt (overTip), &o.tip);
    EXPECT_FALSE (o.tip.isAccessible());
}
