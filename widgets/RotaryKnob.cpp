#include "widgets/RotaryKnob.h"

RotaryKnob::RotaryKnob (const juce::String& labelText, float minimum, float maximum, float initialValue)
    : label (labelText), minValue (minimum), maxValue (maximum), value (initialValue)
{
    setSize (80, 100);
}

RotaryKnob::~RotaryKnob() = default;

void RotaryKnob::mouseEnter (const juce::MouseEvent&) {}
void RotaryKnob::mouseExit (const juce::MouseEvent&) {}
void RotaryKnob::mouseDown (const juce::MouseEvent&) {}
void RotaryKnob::mouseDrag (const juce::MouseEvent&) {}
void RotaryKnob::mouseUp (const juce::MouseEvent&) {}
void RotaryKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void RotaryKnob::paint (juce::Graphics&) {}
void RotaryKnob::setValue (float newValue) { storeClamped (newValue); }
void RotaryKnob::setValueSilently (float newValue) { storeClamped (newValue); }
juce::String RotaryKnob::getReadoutText() const { return juce::String (value); }
float RotaryKnob::valueToAngle (float v) const noexcept { return (v - minValue) / (maxValue - minValue) * 270.0f - 135.0f; }
float RotaryKnob::angleToValue (float a) const noexcept { return minValue + (a + 135.0f) / 270.0f * (maxValue - minValue); }
bool RotaryKnob::storeClamped (float newValue) { value = juce::jlimit (minValue, maxValue, newValue); return true; }
