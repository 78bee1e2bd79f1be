#pragma once

#include "widgets/GlitchButton.h"

/** A momentary button that shows only hover and press, in its accent colour. */
class GlitchActionButton final : public GlitchButton
{
public:
    using GlitchButton::GlitchButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchActionButton)
};
