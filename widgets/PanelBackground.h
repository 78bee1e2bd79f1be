#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Fills a display's rounded rectangle with a gradient from top to bottom, as a gradient fill of
    the shape draws it, for a fraction of the work: only the rounded ends go through the gradient
    fill; between them the gradient changes by one level every few rows, so each run of rows of
    one colour is one opaque rectangle. A display repaints 30 times a second while audio plays,
    and its gradient was the largest part of that.
*/
void fillPanelBackground (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, juce::Colour top, juce::Colour bottom);
