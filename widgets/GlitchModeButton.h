#pragma once

#include "widgets/GlitchButton.h"

/**
    A latching selector that draws its toggle state: accent border and text when on, muted
    colours when off, brightened under the mouse. Clicking and toggling are juce::Button's.
*/
class GlitchModeButton final : public GlitchButton
{
public:
    using GlitchButton::GlitchButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchModeButton)
};
