#include "widgets/GlitchXYPad.h"

GlitchXYPad::GlitchXYPad() { setMouseCursor (juce::MouseCursor::CrosshairCursor); }
GlitchXYPad::~GlitchXYPad() = default;
void GlitchXYPad::mouseDown (const juce::MouseEvent& e) { moveTo (e); }
void GlitchXYPad::mouseDrag (const juce::MouseEvent& e) { moveTo (e); }
void GlitchXYPad::paint (juce::Graphics&) {}
void GlitchXYPad::setPosition (float x, float y) { padX = juce::jlimit (0.0f, 1.0f, x); padY = juce::jlimit (0.0f, 1.0f, y); repaint(); }
void GlitchXYPad::moveTo (const juce::MouseEvent&) {}
