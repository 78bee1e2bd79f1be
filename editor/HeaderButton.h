#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small button in the editor's header, drawn like the header's "?" box: a violet tint on the
    header bar, a violet edge, and its text in the header's font. */
class HeaderButton final : public juce::Button
{
public:
    explicit HeaderButton (const juce::String& buttonText);
    ~HeaderButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr juce::uint32 accent = 0xFF9933FF;
    static constexpr juce::uint32 textColour = 0xFFCC44FF;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderButton)
};
