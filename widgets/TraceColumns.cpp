#include "widgets/TraceColumns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
/** A convex polygon of at most eight corners. */
struct Polygon
{
    std::array<juce::Point<float>, 8> corners;
    size_t size = 0;
};

/** The part of a convex polygon on one side of an upright line: keepRight keeps x >= bound. */
Polygon clipped (const Polygon& polygon, float bound, bool keepRight)
{
    Polygon kept;
    const auto inside = [bound, keepRight] (juce::Point<float> p)
    { return keepRight ? p.x >= bound : p.x <= bound; };

    for (size_t k = 0; k < polygon.size; ++k)
    {
        const auto p = polygon.corners[k], q = polygon.corners[(k + 1) % polygon.size];

        if (inside (p) && kept.size < kept.corners.size())
            kept.corners[kept.size++] = p;

        if (inside (p) != inside (q) && kept.size < kept.corners.size())
            kept.corners[kept.size++] = { bound, p.y + (q.y - p.y) * (bound - p.x) / (q.x - p.x) };
    }

    return kept;
}

/** Widens the span to the heights a convex quadrilateral reaches between two x positions, and
    adds the area it covers there to the span's ink. */
void includeInStrip (TraceColumns::Span& span, const std::array<juce::Point<float>, 4>& corners, float left, float right)
{
    Polygon quadrilateral;
    std::copy (corners.begin(), corners.end(), quadrilateral.corners.begin());
    quadrilateral.size = corners.size();
    const auto inStrip = clipped (clipped (quadrilateral, left, true), right, false);

    if (inStrip.size < 3)
        return;

    auto twiceArea = 0.0f;

    for (size_t k = 0; k < inStrip.size; ++k)
    {
        const auto p = inStrip.corners[k], q = inStrip.corners[(k + 1) % inStrip.size];
        span.include (p.y, p.y);
        twiceArea += p.x * q.y - q.x * p.y;
    }

    span.ink += 0.5f * std::abs (twiceArea);
}
} // namespace

void TraceColumns::Span::include (float low, float high) noexcept
{
    top = covered ? juce::jmin (top, low) : low;
    bottom = covered ? juce::jmax (bottom, high) : high;
    covered = true;
}

void TraceColumns::build (const juce::Path& trace, int width, int height)
{
    points.clear();
    runs.clear();
    const auto numColumns = (size_t) juce::jmax (0, width);
    meanHeights.assign (numColumns, std::numeric_limits<float>::quiet_NaN());

    if (numColumns == 0)
        return;

    // Far outside the component a point is as good as a few heights away, and the numbers stay
    // small enough for the rasteriser.
    const auto heightLimit = (float) juce::jmax (1, height) * 4.0f;
    const auto widthLimit = (float) width * 4.0f;
    auto runOpen = false;

    const auto endRun = [this, &runOpen]
    {
        if (! runOpen)
            return;

        runOpen = false;
        runs.back().end = points.size();

        // A run needs a line.
        if (runs.back().end - runs.back().begin < 2)
        {
            points.resize (runs.back().begin);
            runs.pop_back();
        }
    };

    for (juce::Path::Iterator it (trace); it.next();)
    {
        const auto kind = it.elementType;

        if (kind != juce::Path::Iterator::startNewSubPath && kind != juce::Path::Iterator::lineTo)
            continue;

        if (! std::isfinite (it.x1) || ! std::isfinite (it.y1))
        {
            endRun();
            continue;
        }

        if (kind == juce::Path::Iterator::startNewSubPath || ! runOpen)
        {
            endRun();
            runs.push_back ({ points.size(), points.size() });
            runOpen = true;
        }

        points.push_back ({ juce::jlimit (-widthLimit, widthLimit, it.x1), juce::jlimit (-heightLimit, heightLimit, it.y1) });
    }

    endRun();

    // The mean height in each column: the integral of the line over the part it passes.
    std::vector<float> sums (numColumns, 0.0f), widths (numColumns, 0.0f);

    for (const auto& run : runs)
        for (auto i = run.begin + 1; i < run.end; ++i)
        {
            const auto a = points[i - 1], b = points[i];
            const auto span = b.x - a.x;

            if (span <= 0.0f)
                continue;

            const auto first = juce::jmax (0, (int) std::floor (a.x));
            const auto last = juce::jmin ((int) numColumns - 1, (int) std::ceil (b.x) - 1);

            for (auto c = first; c <= last; ++c)
            {
                const auto left = juce::jmax ((float) c, a.x), right = juce::jmin ((float) (c + 1), b.x);

                if (right <= left)
                    continue;

                const auto yLeft = a.y + (b.y - a.y) * (left - a.x) / span;
                const auto yRight = a.y + (b.y - a.y) * (right - a.x) / span;
                sums[(size_t) c] += 0.5f * (yLeft + yRight) * (right - left);
                widths[(size_t) c] += right - left;
            }
        }

    for (size_t c = 0; c < numColumns; ++c)
        if (widths[c] > 0.0f)
            meanHeights[c] = sums[c] / widths[c];
}

const std::vector<TraceColumns::Span>& TraceColumns::spansOf (float thickness) const
{
    const auto numColumns = (int) meanHeights.size();
    spans.assign ((size_t) numColumns, {});
    const auto radius = 0.5f * juce::jmax (0.0f, thickness);

    for (const auto& run : runs)
        for (auto i = run.begin; i < run.end; ++i)
        {
            const auto a = points[i];

            // A round joint at every inner point: a disc, as high in a column as it is where the
            // column comes nearest its centre. The run's two ends are butt ends.
            if (i > run.begin && i + 1 < run.end && radius > 0.0f)
            {
                const auto first = juce::jmax (0, (int) std::floor (a.x - radius));
                const auto last = juce::jmin (numColumns - 1, (int) std::ceil (a.x + radius) - 1);

                for (auto c = first; c <= last; ++c)
                {
                    const auto distance = juce::jmax (0.0f, (float) c - a.x, a.x - (float) (c + 1));
                    const auto half = std::sqrt (juce::jmax (0.0f, radius * radius - distance * distance));
                    spans[(size_t) c].include (a.y - half, a.y + half);
                }
            }

            if (i + 1 == run.end)
                continue;

            // The line to the next point: a rectangle as long as the line and as wide as the pen,
            // cut square at the ends (the joints' discs round them off).
            const auto b = points[i + 1];
            const auto length = a.getDistanceFrom (b);

            if (length <= 0.0f)
                continue;

            const juce::Point<float> normal { -(b.y - a.y) / length * radius, (b.x - a.x) / length * radius };
            const std::array<juce::Point<float>, 4> corners { a + normal, b + normal, b - normal, a - normal };
            auto lowX = corners[0].x, highX = corners[0].x;

            for (const auto& corner : corners)
            {
                lowX = juce::jmin (lowX, corner.x);
                highX = juce::jmax (highX, corner.x);
            }

            const auto first = juce::jmax (0, (int) std::floor (lowX));
            const auto last = juce::jmin (numColumns - 1, juce::jmax ((int) std::floor (lowX), (int) std::ceil (highX) - 1));

            for (auto c = first; c <= last; ++c)
                includeInStrip (spans[(size_t) c], corners, (float) c, (float) (c + 1));
        }

    return spans;
}

void TraceColumns::stroke (juce::Graphics& g, float thickness, juce::Colour colour) const
{
    const auto& columnSpans = spansOf (thickness);

    for (size_t c = 0; c < columnSpans.size(); ++c)
    {
        const auto& span = columnSpans[c];

        if (! span.covered)
            continue;

        // Where the line climbs steeply through a column it covers each pixel of its span only in
        // part, as a stroked path's anti-aliasing shows: the span is laid as thin as the line's
        // ink there spread over it.
        const auto height = span.bottom - span.top;
        const auto share = height > 0.0f && span.ink > 0.0f ? juce::jlimit (0.0f, 1.0f, span.ink / height) : 1.0f;
        g.setColour (colour.withMultipliedAlpha (share));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((float) c, span.top, (float) c + 1.0f, span.bottom));
    }
}

void TraceColumns::fillDownTo (juce::Graphics& g, float bottom) const
{
    for (size_t c = 0; c < meanHeights.size(); ++c)
        if (meanHeights[c] < bottom) // false for NaN
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((float) c, meanHeights[c], (float) c + 1.0f, bottom));
}
