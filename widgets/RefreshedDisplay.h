#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/**
    A display that shows what the processor publishes, refreshed every period: a refresh takes
    what is new and repaints only when the picture changed, which keeps an idle editor cheap,
    and then only the rows where what moves lay before or lies now: a trace that spans half the
    height costs half the pixels to put on the screen.
    Alone it runs its own timer; an owner that shows several displays can drive them from its
    timer instead (Refresh::byOwner, then advance), so a window at rest wakes once per period
    rather than once per display.

    A repaint composes a frame in the screen's pixels: the backdrop (what the owner shows there,
    under the panel's corners, and the panel), what moves laid straight into the frame's pixels,
    and the overlay (the border, a caption) over it; backdrop and overlay are painted once for
    each size and scale, and copied after. The frame is then drawn at once, opaque. A display repaints 30 times a second while audio
    plays, so its picture costs what copying pixels costs. For the frame to be copied to the
    screen as it is, a display's owner gives it bounds in its own pixels, not a scaling
    transform, and tells it the scale of its design (setDesignScale).
*/
class RefreshedDisplay : public juce::Component,
                         private juce::Timer
{
public:
    /** Who calls refresh: the display's own timer, or its owner's. */
    enum class Refresh
    {
        ownTimer,
        byOwner
    };

    ~RefreshedDisplay() override;

    void paint (juce::Graphics&) final;
    void parentHierarchyChanged() override;

    /** How many of the component's pixels a unit of its design takes: pens, corners and text
        are that much larger. */
    void setDesignScale (float pixelsPerUnit);
    float getDesignScale() const noexcept { return designScale; }

    /** One tick of the display: takes what is new and repaints the widget, only when the
        picture changed. Returns whether it repainted. */
    bool refresh();

    /** For an owner's timer of another period: counts the time gone by and refreshes once for
        every whole period of this display, so it keeps its own rate. */
    void advance (int elapsedMs);

protected:
    RefreshedDisplay (int periodMs, Refresh refreshBy);

    /** Takes what is new for the current size; returns whether the picture changed. */
    virtual bool takeNewPicture() = 0;

    /** Paints the layers under what moves (the background and its grid), in component
        coordinates. */
    virtual void paintBackdrop (juce::Graphics&) = 0;

    /** Lays what moves into the frame, whose pixels are pixelScale times the component's. */
    virtual void drawMoving (juce::Image::BitmapData& pixels, float pixelScale) = 0;

    /** Paints what lies over the frame (the border, a caption), in component coordinates. */
    virtual void paintOverlay (juce::Graphics&) = 0;

    /** The heights, in component coordinates, that what moves (as takeNewPicture left it)
        reaches into, pens and their anti-aliasing included. The whole height by default. */
    virtual juce::Range<float> getMovingHeights() const;

private:
    void timerCallback() override;

    const int period;
    int msSinceRefresh = 0;
    /** The rows that what moves covered when the picture was last taken: they are on the
        screen, or about to be, and the next picture's repaint must cover them too. */
    juce::Range<int> shownRows;
    float designScale = 1.0f;
    juce::Image backdrop, frame;
    float framePixelScale = 0.0f;
    /** The overlay's pixels that are not clear: where in the frame, and their colour. */
    std::vector<std::pair<size_t, juce::PixelARGB>> overlayPixels;

    /** Paints the backdrop and the overlay for a frame of this size. */
    void paintStill (int width, int height, float pixelScale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshedDisplay)
};
