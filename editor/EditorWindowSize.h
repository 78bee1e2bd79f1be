#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/**
    The editor's window size: the width a person chose last (remembered for the user, in the
    Standalone and in every host), and the largest width that lets the whole window fit on the
    display it opens on.
*/
namespace vexatone::editorWindowSize
{
/** What a window adds around the editor: the Standalone's title bar and notification bar, or
    a host's frame. */
juce::BorderSize<int> chromeFor (juce::AudioProcessor::WrapperType wrapper) noexcept;

/** The width to open at: the wanted width, made smaller where the editor and its chrome would
    not fit the user area, then held within the resize limits. The height follows the design's
    aspect ratio. */
int fittingWidth (int wantedWidth, juce::Rectangle<int> userArea, juce::BorderSize<int> chrome, int designWidth,
                  int designHeight, int minWidth, int maxWidth) noexcept;

/** The primary display's user area, if the machine has a display. */
std::optional<juce::Rectangle<int>> primaryUserArea();

/** The file in the user's Vexatone folder that holds the chosen width. */
juce::File getFile();

/** The width the user chose last, or none (no file, or not a usable number). */
std::optional<int> loadRememberedWidth();

/** Remembers a chosen width; false when the folder or the file cannot be written. */
bool rememberWidth (int width);
} // namespace vexatone::editorWindowSize
