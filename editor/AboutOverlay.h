#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The about card: dims the whole editor and shows the product, its version and makers.
    Laid out over the whole design area, so while visible it takes every click, and any click
    hides it again.
*/
class AboutOverlay final : public juce::Component
{
public:
    AboutOverlay();
    ~AboutOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int cardWidth = 360;
    static constexpr int cardHeight = 280;

private:
    static void drawInfoRow (juce::Graphics&, int x0, int y, const juce::String& key, const juce::String& value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
