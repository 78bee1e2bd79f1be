#include "widgets/TraceColumns.h"

#include <cmath>
#include <limits>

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
    lineSpans.assign (numColumns, {});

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

    // In each column, the heights the line passes through, and its mean height there: the
    // integral of the line over the part it passes.
    std::vector<float> sums (numColumns, 0.0f), widths (numColumns, 0.0f);

    for (const auto& run : runs)
        for (auto i = run.begin + 1; i < run.end; ++i)
        {
            const auto a = points[i - 1], b = points[i];
            const auto span = b.x - a.x;

            if (span <= 0.0f)
            {
                // Upright: all its heights in its one column.
                if (const auto c = (int) std::floor (a.x); c >= 0 && c < (int) numColumns)
                    lineSpans[(size_t) c].include (juce::jmin (a.y, b.y), juce::jmax (a.y, b.y));

                continue;
            }

            const auto first = juce::jmax (0, (int) std::floor (a.x));
            const auto last = juce::jmin ((int) numColumns - 1, (int) std::ceil (b.x) - 1);

            for (auto c = first; c <= last; ++c)
            {
                const auto left = juce::jmax ((float) c, a.x), right = juce::jmin ((float) (c + 1), b.x);

                if (right <= left)
                    continue;

                const auto yLeft = a.y + (b.y - a.y) * (left - a.x) / span;
                const auto yRight = a.y + (b.y - a.y) * (right - a.x) / span;
                lineSpans[(size_t) c].include (juce::jmin (yLeft, yRight), juce::jmax (yLeft, yRight));
                sums[(size_t) c] += 0.5f * (yLeft + yRight) * (right - left);
                widths[(size_t) c] += right - left;
            }
        }

    for (size_t c = 0; c < numColumns; ++c)
        if (widths[c] > 0.0f)
            meanHeights[c] = sums[c] / widths[c];
}

std::vector<TraceColumns::Span> TraceColumns::spansOf (float thickness) const
{
    std::vector<Span> spans;
    findSpans (thickness, spans);
    return spans;
}

void TraceColumns::findSpans (float thickness, std::vector<Span>& spans) const
{
    const auto numColumns = (int) lineSpans.size();
    const auto radius = 0.5f * juce::jmax (0.0f, thickness);

    if (radius <= 0.0f)
    {
        spans = lineSpans;
        return;
    }

    // The line's heights in each column, widened by a round pen: a column takes the heights of
    // every column within the pen's reach, each as far up and down as the pen's disc reaches at
    // that distance.
    spans.assign ((size_t) numColumns, {});
    const auto reach = (int) std::floor (radius);

    for (int c = 0; c < numColumns; ++c)
        for (auto n = juce::jmax (0, c - reach); n <= juce::jmin (numColumns - 1, c + reach); ++n)
            if (const auto& line = lineSpans[(size_t) n]; line.covered)
            {
                const auto distance = (float) (n - c);
                const auto half = std::sqrt (juce::jmax (0.0f, radius * radius - distance * distance));
                spans[(size_t) c].include (line.top - half, line.bottom + half);
            }

    // The ink: a pen of thickness t lays t for each unit of the line's length, across the line,
    // so spread over the columns that its width reaches across a line of that slope.
    for (const auto& run : runs)
        for (auto i = run.begin + 1; i < run.end; ++i)
        {
            const auto a = points[i - 1], b = points[i];
            const auto length = a.getDistanceFrom (b);

            if (length <= 0.0f)
                continue;

            // No further than the spans were widened.
            const auto across = juce::jmin ((float) reach, radius * std::abs (b.y - a.y) / length);
            const auto from = juce::jmin (a.x, b.x) - across, to = juce::jmax (a.x, b.x) + across;
            const auto inkPerWidth = 2.0f * radius * length / juce::jmax (to - from, 1.0e-6f);
            const auto first = juce::jmax (0, (int) std::floor (from));
            const auto last = juce::jmin (numColumns - 1, (int) std::ceil (to) - 1);

            for (auto c = first; c <= last; ++c)
                spans[(size_t) c].ink += inkPerWidth * juce::jmax (0.0f, juce::jmin (to, (float) (c + 1)) - juce::jmax (from, (float) c));
        }
}

void TraceColumns::stroke (juce::Graphics& g, std::initializer_list<Pen> pens) const
{
    penSpans.resize (juce::jmax (penSpans.size(), pens.size()));

    for (size_t p = 0; p < pens.size(); ++p)
        findSpans (pens.begin()[p].thickness, penSpans[p]);

    // Where the line climbs steeply through a column it covers each pixel of its span only in
    // part, as a stroked path's anti-aliasing shows: the span is laid as thin as the line's ink
    // there spread over it.
    const auto shareOf = [] (const Span& span)
    {
        const auto height = span.bottom - span.top;
        return height > 0.0f && span.ink > 0.0f ? juce::jlimit (0.0f, 1.0f, span.ink / height) : 1.0f;
    };

    const auto fill = [&g] (juce::Colour colour, int column, float top, float bottom)
    {
        if (bottom > top)
        {
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((float) column, top, (float) column + 1.0f, bottom));
        }
    };

    for (int c = 0; c < (int) lineSpans.size(); ++c)
        for (size_t p = 0; p < pens.size(); ++p)
        {
            const auto& span = penSpans[p][(size_t) c];

            if (! span.covered)
                continue;

            const auto colour = pens.begin()[p].colour.withMultipliedAlpha (shareOf (span));

            // The tallest opaque cover above this pen, a row shorter at each end.
            auto coverTop = 0.0f, coverBottom = 0.0f;

            for (auto above = p + 1; above < pens.size(); ++above)
                if (const auto& cover = penSpans[above][(size_t) c];
                    cover.covered && pens.begin()[above].colour.isOpaque() && shareOf (cover) >= 1.0f
                    && cover.bottom - cover.top - 2.0f > coverBottom - coverTop)
                {
                    coverTop = cover.top + 1.0f;
                    coverBottom = cover.bottom - 1.0f;
                }

            if (coverBottom > coverTop)
            {
                fill (colour, c, span.top, juce::jmin (span.bottom, coverTop));
                fill (colour, c, juce::jmax (span.top, coverBottom), span.bottom);
            }
            else
            {
                fill (colour, c, span.top, span.bottom);
            }
        }
}

void TraceColumns::fillDownTo (juce::Graphics& g, float bottom) const
{
    for (size_t c = 0; c < meanHeights.size(); ++c)
        if (meanHeights[c] < bottom) // false for NaN
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((float) c, meanHeights[c], (float) c + 1.0f, bottom));
}
