#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** What the editor's and the widgets' picture tests share. */
namespace testing_support
{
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
