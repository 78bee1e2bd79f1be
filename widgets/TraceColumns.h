#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    A trace (sub-paths of straight lines whose x never falls) drawn a pixel column at a time,
    straight into a frame's pixels. A stroke lays, in each column, the span of heights that the
    line stroked with round joints and butt ends covers there, with anti-aliased ends; the area
    below fills each column from the line's mean height there. That draws what stroking the path
    draws, to within a pixel's shade, without building an outline: the outline of a noisy trace
    crosses every row hundreds of times, and turning it into scanlines 50 times a second was most
    of what the editor cost while audio played. Each column is one span per layer, so a layer's
    colour is laid once wherever the line folds back over itself, as a stroked path lays it.
*/
class TraceColumns
{
public:
    /** Takes the trace's points, times scale, for a frame of this many pixels. Points outside
        the frame are kept (held a few heights away, and clipped when drawn); a point that is not
        a finite number breaks the line there. */
    void build (const juce::Path& trace, int width, int height, float scale = 1.0f);

    /** A pen: how thick, and what colour it lays. */
    struct Pen
    {
        float thickness;
        juce::Colour colour;
    };

    /** The line stroked with each pen in turn onto an ARGB or RGB frame, the first at the
        bottom (at most maxPens pens). A pen lays nothing where a pen above it covers the column
        opaquely (but for a row at that cover's ends, so no seam shows): under a trace's opaque
        core its glow would not be seen. */
    void stroke (juce::Image::BitmapData& frame, std::initializer_list<Pen> pens) const;

    /** The area between the line and the given height, in this colour, onto an ARGB or RGB
        frame. */
    void fillDownTo (juce::Image::BitmapData& frame, float bottom, juce::Colour) const;

    bool isEmpty() const noexcept { return runs.empty(); }

    /** The heights a stroke covers in one pixel column, and the area its lines cover there;
        covered is false where it covers none. */
    struct Span
    {
        float top = 0.0f, bottom = 0.0f, ink = 0.0f;
        bool covered = false;

        void include (float low, float high) noexcept;
    };

    /** Per column, what a stroke of this thickness covers (0: the line itself). */
    std::vector<Span> spansOf (float thickness) const;

    /** Per column, the line's mean height over the part of the column it passes; NaN where it
        does not pass. */
    const std::vector<float>& getMeanHeights() const noexcept { return meanHeights; }

private:
    /** Where the points of one unbroken line lie in points. */
    struct Run
    {
        size_t begin, end;
    };

    std::vector<juce::Point<float>> points;
    /** The length of the line that ends at each point (0 where a run starts). */
    std::vector<float> segmentLengths;
    std::vector<Run> runs;
    std::vector<Span> lineSpans;
    std::vector<float> meanHeights;
    /** Per column, the integral of the line's height and the width it passes, for the means. */
    std::vector<float> heightSums, coveredWidths;
    /** Each pen's spans. Like every buffer here, kept between paints, so a frame of the same
        size allocates nothing. */
    mutable std::vector<std::vector<Span>> penSpans;

    void findSpans (float thickness, std::vector<Span>& spans) const;

    /** The most pens one stroke lays. */
    static constexpr size_t maxPens = 8;

    /** The most columns a pen reaches to each side: a pen 64 pixels thick. */
    static constexpr int maxReach = 32;
};
