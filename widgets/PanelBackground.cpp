#include "widgets/PanelBackground.h"

void fillPanelBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour top, juce::Colour bottom)
{
    if (area.isEmpty())
        return;

    const auto corner = juce::jlimit (0.0f, 0.5f * juce::jmin (area.getWidth(), area.getHeight()), cornerSize);
    const juce::ColourGradient gradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false);
    const auto straightTop = area.getY() + corner;
    const auto straightBottom = area.getBottom() - corner;

    // The rounded ends, through the gradient fill of the whole shape clipped to each end.
    for (const auto end : { area.withHeight (corner), area.withTop (straightBottom) })
    {
        if (end.isEmpty())
            continue;

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (end.getSmallestIntegerContainer());
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, corner);
    }

    // Between them, runs of rows of one colour. Each run reaches one row into the next, which
    // then covers it, so a row that a scaled screen splits between two runs shows no seam.
    const auto colourAt = [&] (float y)
    { return top.interpolatedWith (bottom, juce::jlimit (0.0f, 1.0f, (y - area.getY()) / area.getHeight())); };

    for (auto runTop = straightTop; runTop < straightBottom;)
    {
        const auto colour = colourAt (runTop + 0.5f);
        auto runBottom = juce::jmin (straightBottom, runTop + 1.0f);

        while (runBottom < straightBottom && colourAt (runBottom + 0.5f) == colour)
            runBottom = juce::jmin (straightBottom, runBottom + 1.0f);

        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (area.getX(), runTop, area.getWidth(), juce::jmin (straightBottom, runBottom + 1.0f) - runTop));
        runTop = runBottom;
    }
}
