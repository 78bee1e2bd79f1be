#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** What the editor's and the widgets' tests share: mouse events and picture checks. */
namespace testing_support
{
/** A mouse event at a point of the component, as JUCE delivers one. */
inline juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();

    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false };
}

/** Every component inside this one, at any depth, parents before their children. */
inline juce::Array<juce::Component*> descendantsOf (juce::Component& c)
{
    juce::Array<juce::Component*> found;

    for (auto* child : c.getChildren())
    {
        found.add (child);
        found.addArray (descendantsOf (*child));
    }

    return found;
}

/** Writes the image into a folder of the test output, where a person can look at it after the run. */
inline void savePng (const juce::Image& image, const juce::String& folderName, const juce::String& name)
{
    const auto folder = juce::File (VEXATONE_TEST_OUTPUT_DIR).getChildFile (folderName);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}

/** Largest difference of the three colour channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}
} // namespace testing_support
