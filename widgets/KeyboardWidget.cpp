/*
 * Joins a widget to keyboard focus and to screen readers, while the subclass supplies the key
 * handling and the value text. Focus changes only update the ring's state and ask for a repaint;
 * the ring appears when the subclass calls paintFocusRing from its own paint.
 */
#include "widgets/KeyboardWidget.h"

KeyboardWidget::KeyboardWidget (const juce::String& title, juce::AccessibilityRole accessibilityRole)
    : role (accessibilityRole)
{
    setWantsKeyboardFocus (true);
    setTitle (title);
}

KeyboardWidget::~KeyboardWidget() = default;

bool KeyboardWidget::keyPressed (const juce::KeyPress& key)
{
    // With a modifier down, keyCodePressed is not called and the key is returned as unused.
    return ! key.getModifiers().isAnyModifierKeyDown() && keyCodePressed (key.getKeyCode());
}

void KeyboardWidget::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (*this, cause);
}

void KeyboardWidget::focusLost (FocusChangeType)
{
    focusRing.focusLost (*this);
}

void KeyboardWidget::paintFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize) const
{
    if (focusRing.isShown (*this))
        KeyboardFocusRing::draw (g, bounds, cornerSize);
}

namespace
{
class ValueText final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ValueText (KeyboardWidget& w) : widget (w) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return widget.getValueText(); }
    void setValueAsString (const juce::String&) override {}

private:
    KeyboardWidget& widget;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> KeyboardWidget::createAccessibilityHandler()
{
    // The handler owns the ValueText, which holds only a reference and asks the widget for its
    // text at each query, so no copy can go stale.
    return std::make_unique<juce::AccessibilityHandler> (*this, role, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ValueText> (*this) });
}
