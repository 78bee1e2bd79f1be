/*
 * Describes a button to screen readers and turns their actions into clicks. Role, actions and
 * value interface are chosen once, at construction, from whether clicking toggles the button.
 * State, title, help and value text are read from the button at each query, so they follow later
 * changes.
 */
#include "widgets/GlitchButtonAccessibilityHandler.h"

namespace
{
class ToggleValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ToggleValue (juce::Button& b) : button (b) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "ON" : "OFF"; }
    void setValueAsString (const juce::String&) override {}

private:
    juce::Button& button;
};

juce::AccessibilityActions clickActions (juce::Button& button)
{
    auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&button]
                                                           { button.triggerClick(); });

    // Both actions post the same click, so toggle flips the state through the button's own click
    // handling rather than setting it directly.
    if (button.getClickingTogglesState())
        actions.addAction (juce::AccessibilityActionType::toggle, [&button]
                           { button.triggerClick(); });

    return actions;
}

juce::AccessibilityHandler::Interfaces valueInterfaces (juce::Button& button)
{
    if (button.getClickingTogglesState())
        return { std::make_unique<ToggleValue> (button) };

    return {};
}
} // namespace

// The base is built before the button member, so its arguments must use the parameter.
GlitchButtonAccessibilityHandler::GlitchButtonAccessibilityHandler (juce::Button& buttonToWrap)
    : juce::AccessibilityHandler (buttonToWrap,
                                  buttonToWrap.getClickingTogglesState() ? juce::AccessibilityRole::toggleButton
                                                                         : juce::AccessibilityRole::button,
                                  clickActions (buttonToWrap), valueInterfaces (buttonToWrap)),
      button (buttonToWrap)
{
}

juce::AccessibleState GlitchButtonAccessibilityHandler::getCurrentState() const
{
    auto state = juce::AccessibilityHandler::getCurrentState();

    if (button.getClickingTogglesState())
    {
        // withCheckable and withChecked return a new state, so each result is assigned; a latching
        // button that is off is checkable but not checked.
        state = state.withCheckable();

        if (button.getToggleState())
            state = state.withChecked();
    }

    return state;
}

juce::String GlitchButtonAccessibilityHandler::getTitle() const
{
    return button.getButtonText();
}

juce::String GlitchButtonAccessibilityHandler::getHelp() const
{
    return button.getTooltip();
}
