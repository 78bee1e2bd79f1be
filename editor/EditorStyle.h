#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/JuceCompat.h"

/** The editor's palette and type, shared by its own painting and the cards it opens. */
namespace editorStyle
{
inline const juce::Colour violet { 0xFFAA44FF };
inline const juce::Colour purple { 0xFF9933FF };
inline const juce::Colour amber { 0xFFCC55FF };
inline const juce::Colour lilac { 0xFFAA88CC };
inline const juce::Colour modePink { 0xFFFF2299 };

inline juce::Font boldFont (float height) { return juce::FontOptions (height, juce::Font::bold); }
inline juce::Font plainFont (float height) { return juce::FontOptions (height, juce::Font::plain); }

inline juce::Font headerFont() { return boldFont (12.0f); }
inline juce::Font subHeaderFont() { return boldFont (10.0f); }
} // namespace editorStyle
