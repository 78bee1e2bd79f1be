#include "widgets/RefreshedDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

RefreshedDisplay::RefreshedDisplay (int periodMs, Refresh refreshBy) : period (periodMs)
{
    if (refreshBy == Refresh::ownTimer)
        startTimer (period);
}

RefreshedDisplay::~RefreshedDisplay()
{
    stopTimer();
}

bool RefreshedDisplay::refresh()
{
    // Repainting an unchanged picture would draw the same pixels again.
    if (! takeNewPicture())
        return false;

    // Rounded outwards; heights that are no numbers stand for the whole height.
    const auto heights = getMovingHeights();
    const auto height = getHeight();
    auto rows = juce::Range<int> (0, height);

    if (std::isfinite (heights.getStart()) && std::isfinite (heights.getEnd()))
        rows = rows.getIntersectionWith ({ (int) std::floor (juce::jlimit (-1.0f, (float) height, heights.getStart())),
                                           (int) std::ceil (juce::jlimit (-1.0f, (float) height, heights.getEnd())) });

    // The last picture's rows still show it: they are painted again with the new one.
    auto dirty = rows;

    if (dirty.isEmpty())
        dirty = shownRows.getIntersectionWith ({ 0, height });
    else if (! shownRows.isEmpty())
        dirty = dirty.getUnionWith (shownRows).getIntersectionWith ({ 0, height });
    shownRows = rows;

    if (! dirty.isEmpty())
        repaint (0, dirty.getStart(), getWidth(), dirty.getLength());

    return true;
}

juce::Range<float> RefreshedDisplay::getMovingHeights() const
{
    return { 0.0f, (float) getHeight() };
}

void RefreshedDisplay::advance (int elapsedMs)
{
    msSinceRefresh += juce::jmax (0, elapsedMs);

    if (msSinceRefresh < period)
        return;

    msSinceRefresh %= period;
    refresh();
}

void RefreshedDisplay::timerCallback()
{
    refresh();
}

void RefreshedDisplay::parentHierarchyChanged()
{
    // Alone, nothing lies under the corners to copy.
    setOpaque (getParentComponent() != nullptr);
    backdrop = {};
}

void RefreshedDisplay::setDesignScale (float pixelsPerUnit)
{
    if (! (pixelsPerUnit > 0.0f) || pixelsPerUnit == designScale)
        return;

    designScale = pixelsPerUnit;
    backdrop = {};
    repaint();
}

void RefreshedDisplay::paint (juce::Graphics& g)
{
    // As many frame pixels as the screen shows for each of the component's.
    const auto pixelScale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto width = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) getHeight() * pixelScale);

    if (width <= 0 || height <= 0)
        return;

    if (! backdrop.isValid() || backdrop.getWidth() != width || backdrop.getHeight() != height || framePixelScale != pixelScale)
        paintStill (width, height, pixelScale);

    {
        const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);

        // Only the rows this paint shows are composed anew: the others are clipped away, and
        // are composed again before a paint shows them.
        const auto clip = g.getClipBounds().toFloat() * pixelScale;
        const auto firstRow = juce::jlimit (0, height, (int) std::floor (clip.getY()));
        const auto endRow = juce::jlimit (firstRow, height, (int) std::ceil (clip.getBottom()));

        for (int y = firstRow; y < endRow; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (width * from.pixelStride));

        drawMoving (to, pixelScale);

        // The overlay's pixels are kept in the frame's order: those of the rows composed.
        const auto byOffset = [] (const auto& overlayPixel, size_t offset)
        { return overlayPixel.first < offset; };
        const auto firstPixel = std::lower_bound (overlayPixels.begin(), overlayPixels.end(), (size_t) firstRow * (size_t) to.lineStride, byOffset);
        const auto endPixel = std::lower_bound (firstPixel, overlayPixels.end(), (size_t) endRow * (size_t) to.lineStride, byOffset);

        for (auto it = firstPixel; it != endPixel; ++it)
        {
            const auto& [offset, colour] = *it;
            auto* pixel = to.data + offset;

            if (to.pixelFormat == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (pixel)->blend (colour);
            else
                reinterpret_cast<juce::PixelARGB*> (pixel)->blend (colour);
        }
    }

    if (pixelScale == 1.0f)
        g.drawImageAt (frame, 0, 0);
    else
        g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / pixelScale));
}

void RefreshedDisplay::paintStill (int width, int height, float pixelScale)
{
    // Opaque, the frame needs no alpha, and copying it to the screen is a plain copy.
    const auto format = isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
    backdrop = juce::Image (format, width, height, true, juce::SoftwareImageType());
    frame = juce::Image (format, width, height, false, juce::SoftwareImageType());
    framePixelScale = pixelScale;

    {
        juce::Graphics painter (backdrop);
        painter.addTransform (juce::AffineTransform::scale (pixelScale));

        // What the owner shows here goes under the panel's rounded corners, so the display
        // covers its bounds opaquely and the owner need not paint there at every repaint.
        if (auto* owner = getParentComponent())
        {
            juce::Graphics::ScopedSaveState saved (painter);
            painter.addTransform (juce::AffineTransform::translation ((float) -getX(), (float) -getY()));
            painter.reduceClipRegion (getBounds());
            owner->paint (painter);
        }

        paintBackdrop (painter);
    }

    // The overlay touches few pixels (a border, a caption): kept as those pixels alone, to lay
    // over each frame.
    juce::Image overlay (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    {
        juce::Graphics painter (overlay);
        painter.addTransform (juce::AffineTransform::scale (pixelScale));
        paintOverlay (painter);
    }

    overlayPixels.clear();
    const juce::Image::BitmapData pixels (overlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData framePixels (frame, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (const auto colour = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y)); colour.getAlpha() != 0)
                overlayPixels.push_back ({ (size_t) (framePixels.getPixelPointer (x, y) - framePixels.data), colour });
}
