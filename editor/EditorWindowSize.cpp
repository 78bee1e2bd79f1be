#include "editor/EditorWindowSize.h"

#include "services/KeyProtection.h"

#include <cmath>

namespace vexatone::editorWindowSize
{
namespace
{
    constexpr const char* fileName = "editor.settings";
    constexpr const char* widthKey = "width=";

    // Measured on JUCE 7.0.5's Standalone under X11: 8 pixels of frame across and 64 down (title
    // bar, the "input is muted" notification and the frame). Hosts put a title bar of their own
    // above a plug-in's window.
    const juce::BorderSize<int> standaloneChrome { 56, 4, 8, 4 };
    const juce::BorderSize<int> hostChrome { 40, 0, 8, 0 };
} // namespace

juce::BorderSize<int> chromeFor (juce::AudioProcessor::WrapperType wrapper) noexcept
{
    return wrapper == juce::AudioProcessor::wrapperType_Standalone ? standaloneChrome : hostChrome;
}

int fittingWidth (int wantedWidth, juce::Rectangle<int> userArea, juce::BorderSize<int> chrome, int designWidth,
                  int designHeight, int minWidth, int maxWidth) noexcept
{
    auto width = wantedWidth;
    const auto roomWidth = userArea.getWidth() - chrome.getLeftAndRight();
    const auto roomHeight = userArea.getHeight() - chrome.getTopAndBottom();

    if (roomWidth > 0 && roomHeight > 0)
    {
        const auto widthForHeight = (int) std::floor ((double) roomHeight * designWidth / designHeight);
        width = juce::jmin (width, roomWidth, widthForHeight);
    }

    return juce::jlimit (minWidth, maxWidth, width);
}

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (! display->userArea.isEmpty())
            return display->userArea;

    return std::nullopt;
}

juce::File getFile()
{
    return KeyProtection::getSecretFolder().getChildFile (fileName);
}

std::optional<int> loadRememberedWidth()
{
    const auto file = getFile();

    // A few bytes at most; anything larger is not ours.
    if (! file.existsAsFile() || file.getSize() > 64)
        return std::nullopt;

    const auto text = file.loadFileAsString().trim();

    if (! text.startsWith (widthKey))
        return std::nullopt;

    const auto number = text.fromFirstOccurrenceOf (widthKey, false, false);

    if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 5)
        return std::nullopt;

    return number.getIntValue();
}

bool rememberWidth (int width)
{
    const auto file = getFile();

    if (! file.getParentDirectory().createDirectory())
        return false;

    return file.replaceWithText (juce::String (widthKey) + juce::String (width) + "\n");
}
} // namespace vexatone::editorWindowSize
