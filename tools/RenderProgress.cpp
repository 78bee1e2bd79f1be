/*
 * Draws the bar over itself with a carriage return and erases it on finish(). The drawn flag links
 * the two: it lets the first update through at once and makes repeated finish() calls harmless,
 * including the destructor's.
 */
#include "tools/RenderProgress.h"

#include <unistd.h>

RenderProgress::RenderProgress (std::FILE* streamToUse)
    : stream (streamToUse),
      enabled (::isatty (::fileno (streamToUse)) != 0)
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

void RenderProgress::update (juce::int64 framesDone, juce::int64 totalFrames, double sampleRate)
{
    if (! enabled || totalFrames <= 0 || (double) totalFrames / sampleRate < minimumSeconds)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // The final update skips the 100 ms limit, so the bar can reach 100%. Unsigned subtraction
    // keeps the interval right when the millisecond counter wraps.
    if (drawn && framesDone < totalFrames && now - lastDrawMs < 100)
        return;

    lastDrawMs = now;
    drawn = true;

    constexpr int width = 40;
    const auto fraction = (double) framesDone / (double) totalFrames;
    const auto filled = (int) (fraction * width);

    std::fprintf (stream, "\r[%s%s] %3d%%  %.1f / %.1f s",
                  juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString ("-", width - filled).toRawUTF8(),
                  (int) (fraction * 100.0),
                  (double) framesDone / sampleRate, (double) totalFrames / sampleRate);
    std::fflush (stream);
}

void RenderProgress::finish()
{
    if (! drawn)
        return;

    // Carriage return and erase-to-end-of-line.
    std::fputs ("\r\x1b[K", stream);
    std::fflush (stream);
    drawn = false;
}
