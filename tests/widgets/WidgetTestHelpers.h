#pragma once

#include <gtest/gtest.h>

#include "common/ComponentTesting.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** Mouse events, renders and pixel checks shared by the widget tests. */
namespace widgettest
{
using testing_support::mouseAt;

inline juce::MouseWheelDetails wheelDelta (float deltaY, float deltaX = 0.0f)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

/** The component over opaque black, so every pixel's colour is a plain composite. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, true);
    return image;
}

/** Writes the image where a person can look at it after the run. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    testing_support::savePng (image, "widgets", name);
}

using testing_support::colourDistance;

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);

    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

/** True when some pixel inside the area has the colour: text is anti-aliased, but a stem is solid. */
inline bool areaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;

    return false;
}

/** Centre of the pixels close to a colour, or (-1, -1) when there are none. */
inline juce::Point<float> centroidOf (const juce::Image& image, juce::Colour colour, int tolerance = 6)
{
    double sumX = 0.0, sumY = 0.0, n = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
            {
                sumX += x + 0.5;
                sumY += y + 0.5;
                n += 1.0;
            }

    return n > 0.0 ? juce::Point<float> ((float) (sumX / n), (float) (sumY / n)) : juce::Point<float> (-1.0f, -1.0f);
}

/** The row in one column whose pixel is closest to a colour: where a trace crosses that column. */
inline int rowClosestTo (const juce::Image& image, int x, juce::Colour colour)
{
    int bestRow = -1, bestDistance = 1000;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto d = colourDistance (image.getPixelAt (x, y), colour);

        if (d < bestDistance)
        {
            bestDistance = d;
            bestRow = y;
        }
    }

    return bestRow;
}

inline float brightness (juce::Colour c)
{
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}
} // namespace widgettest
