#include "widgets/TraceColumns.h"

#include <array>
#include <cmath>
#include <limits>

void TraceColumns::Span::include (float low, float high) noexcept
{
    top = covered ? juce::jmin (top, low) : low;
    bottom = covered ? juce::jmax (bottom, high) : high;
    covered = true;
}

void TraceColumns::build (const juce::Path& trace, int width, int height, float scale)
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

        const auto x = it.x1 * scale, y = it.y1 * scale;

        if (! std::isfinite (x) || ! std::isfinite (y))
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

        points.push_back ({ juce::jlimit (-widthLimit, widthLimit, x), juce::jlimit (-heightLimit, heightLimit, y) });
    }

    endRun();

    // In each column, the heights the line passes through, and its mean height there: the
    // integral of the line over the part it passes.
    heightSums.assign (numColumns, 0.0f);
    coveredWidths.assign (numColumns, 0.0f);

    segmentLengths.assign (points.size(), 0.0f);

    for (const auto& run : runs)
        for (auto i = run.begin + 1; i < run.end; ++i)
        {
            const auto a = points[i - 1], b = points[i];
            const auto span = b.x - a.x;
            segmentLengths[i] = a.getDistanceFrom (b);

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
                heightSums[(size_t) c] += 0.5f * (yLeft + yRight) * (right - left);
                coveredWidths[(size_t) c] += right - left;
            }
        }

    for (size_t c = 0; c < numColumns; ++c)
        if (coveredWidths[c] > 0.0f)
            meanHeights[c] = heightSums[c] / coveredWidths[c];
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
    const auto reach = juce::jmin ((int) std::floor (radius), maxReach);
    std::array<float, maxReach + 1> halfHeights {};

    for (int d = 0; d <= reach; ++d)
        halfHeights[(size_t) d] = std::sqrt (juce::jmax (0.0f, radius * radius - (float) (d * d)));

    for (int c = 0; c < numColumns; ++c)
    {
        auto top = std::numeric_limits<float>::infinity(), bottom = -top;

        for (auto n = juce::jmax (0, c - reach); n <= juce::jmin (numColumns - 1, c + reach); ++n)
            if (const auto& line = lineSpans[(size_t) n]; line.covered)
            {
                const auto half = halfHeights[(size_t) std::abs (n - c)];
                top = juce::jmin (top, line.top - half);
                bottom = juce::jmax (bottom, line.bottom + half);
            }

        if (top <= bottom)
            spans[(size_t) c].include (top, bottom);
    }

    // The ink: a pen of thickness t lays t for each unit of the line's length, across the line,
    // so spread over the columns that its width reaches across a line of that slope.
    for (const auto& run : runs)
        for (auto i = run.begin + 1; i < run.end; ++i)
        {
            const auto a = points[i - 1], b = points[i];
            const auto length = segmentLengths[i];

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

namespace
{
/** Lays a colour down one column of the frame from top to bottom, the rows at the ends in part. */
template <typename Pixel>
void laySpanOf (juce::Image::BitmapData& frame, int column, float top, float bottom, juce::PixelARGB colour)
{
    const auto first = (int) top;
    const auto last = juce::jmin (frame.height - 1, (int) std::ceil (bottom) - 1);
    auto* pixel = frame.getPixelPointer (column, first);
    const auto layPart = [&colour] (juce::uint8* at, float covered)
    { reinterpret_cast<Pixel*> (at)->blend (colour, (juce::uint32) juce::roundToInt (covered * 256.0f)); };

    if (first == last)
    {
        layPart (pixel, bottom - top);
        return;
    }

    layPart (pixel, (float) (first + 1) - top);
    pixel += frame.lineStride;

    // The rows between the ends, whole.
    const auto opaque = colour.getAlpha() == 255;

    for (auto y = first + 1; y < last; ++y, pixel += frame.lineStride)
    {
        auto* target = reinterpret_cast<Pixel*> (pixel);

        if (opaque)
            target->set (colour);
        else
            target->blend (colour);
    }

    layPart (pixel, bottom - (float) last);
}

void laySpan (juce::Image::BitmapData& frame, int column, float top, float bottom, juce::PixelARGB colour)
{
    top = juce::jmax (top, 0.0f);
    bottom = juce::jmin (bottom, (float) frame.height);

    if (column < 0 || column >= frame.width || ! (bottom > top))
        return;

    if (frame.pixelFormat == juce::Image::RGB)
        laySpanOf<juce::PixelRGB> (frame, column, top, bottom, colour);
    else
        laySpanOf<juce::PixelARGB> (frame, column, top, bottom, colour);
}
} // namespace

void TraceColumns::stroke (juce::Image::BitmapData& frame, std::initializer_list<Pen> pens) const
{
    const auto numPens = juce::jmin (pens.size(), maxPens);
    penSpans.resize (juce::jmax (penSpans.size(), numPens));

    // Each pen's colour, premultiplied once; a column scales it by the line's share there.
    std::array<juce::PixelARGB, maxPens> penColours {};

    for (size_t p = 0; p < numPens; ++p)
    {
        findSpans (pens.begin()[p].thickness, penSpans[p]);
        penColours[p] = pens.begin()[p].colour.getPixelARGB();
    }

    // Where the line climbs steeply through a column it covers each pixel of its span only in
    // part, as a stroked path's anti-aliasing shows: the span is laid as thin as the line's ink
    // there spread over it.
    const auto shareOf = [] (const Span& span)
    {
        const auto height = span.bottom - span.top;
        return height > 0.0f && span.ink > 0.0f ? juce::jlimit (0.0f, 1.0f, span.ink / height) : 1.0f;
    };

    for (int c = 0; c < (int) lineSpans.size(); ++c)
        for (size_t p = 0; p < numPens; ++p)
        {
            const auto& span = penSpans[p][(size_t) c];

            if (! span.covered)
                continue;

            auto colour = penColours[p];
            colour.multiplyAlpha (juce::roundToInt (shareOf (span) * 255.0f));

            // The tallest opaque cover above this pen, a row shorter at each end.
            auto coverTop = 0.0f, coverBottom = 0.0f;

            for (auto above = p + 1; above < numPens; ++above)
                if (const auto& cover = penSpans[above][(size_t) c];
                    cover.covered && penColours[above].getAlpha() == 255 && shareOf (cover) >= 1.0f
                    && cover.bottom - cover.top - 2.0f > coverBottom - coverTop)
                {
                    coverTop = cover.top + 1.0f;
                    coverBottom = cover.bottom - 1.0f;
                }

            if (coverBottom > coverTop)
            {
                laySpan (frame, c, span.top, juce::jmin (span.bottom, coverTop), colour);
                laySpan (frame, c, juce::jmax (span.top, coverBottom), span.bottom, colour);
            }
            else
            {
                laySpan (frame, c, span.top, span.bottom, colour);
            }
        }
}

void TraceColumns::fillDownTo (juce::Image::BitmapData& frame, float bottom, juce::Colour colour) const
{
    const auto pixel = colour.getPixelARGB();

    for (size_t c = 0; c < meanHeights.size(); ++c)
        if (meanHeights[c] < bottom) // false for NaN
            laySpan (frame, (int) c, meanHeights[c], bottom, pixel);
}
