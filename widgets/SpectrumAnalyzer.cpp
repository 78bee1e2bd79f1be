#include "widgets/SpectrumAnalyzer.h"

#include "engine/KorvaxProcessor.h"

#include <cmath>
#include <cstring>

SpectrumAnalyzer::SpectrumAnalyzer (KorvaxProcessor& processorToShow, Refresh refreshBy)
    : RefreshedDisplay (timerPeriodMs, refreshBy),
      displayLevels ((size_t) numDisplayPoints, 0.0f),
      processor (processorToShow)
{
    processor.addSpectrumReader();
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    processor.removeSpectrumReader();
}

bool SpectrumAnalyzer::updateSpectrumPath()
{
    return takeFrame() != Update::noFrame;
}

SpectrumAnalyzer::Update SpectrumAnalyzer::takeFrame()
{
    // Taking the flag consumes the frame, so each published frame is drawn once. Acquire pairs
    // with the audio side's publication; the bins themselves are read relaxed, element by element.
    if (! processor.spectrumReady.exchange (false, std::memory_order_acquire))
        return Update::noFrame;

    constexpr auto lastPoint = (double) (numDisplayPoints - 1);
    const auto topBinHz = getTopBinFrequencyHz();
    auto levelsChanged = false;

    // One bin per display point on a log axis: low points repeat bins, high points skip them.
    for (int i = 0; i < numDisplayPoints; ++i)
    {
        const auto frequencyHz = (double) lowestFrequencyHz * std::pow ((double) frequencyRatio, (double) i / lastPoint);
        const auto bin = juce::jlimit (0, numSourceBins - 1, (int) (frequencyHz / topBinHz * (double) numSourceBins));
        const auto level = processor.spectrumBins[(size_t) bin].load (std::memory_order_relaxed);

        // Bitwise, so a NaN that stays a NaN counts as unchanged.
        levelsChanged = levelsChanged || std::memcmp (&level, &displayLevels[(size_t) i], sizeof (level)) != 0;
        displayLevels[(size_t) i] = level;
    }

    if (! levelsChanged && ! spectrumPath.isEmpty() && getLocalBounds() == curveBounds)
        return Update::sameCurve;

    curveBounds = getLocalBounds();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    spectrumPath.clear();

    for (int i = 0; i < numDisplayPoints; ++i)
    {
        const auto x = (float) ((double) i / lastPoint) * w;
        const auto y = h - h * displayLevels[(size_t) i] * curveHeight;

        if (i == 0)
            spectrumPath.startNewSubPath (x, y);
        else
            spectrumPath.lineTo (x, y);
    }

    return Update::newCurve;
}

double SpectrumAnalyzer::getTopBinFrequencyHz() const noexcept
{
    // The bins span 0 to half the rate the processor runs at, whatever the device chose.
    const auto sampleRate = processor.getCurrentSampleRate();
    return sampleRate > 0.0 && std::isfinite (sampleRate) ? 0.5 * sampleRate : (double) topBinFrequencyHz;
}

void SpectrumAnalyzer::paintBackdrop (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF100C28), 0.0f, 0.0f,
                                             juce::Colour (0xFF080518), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f * getDesignScale());

    g.setColour (juce::Colour (0xE62E1E60));

    if (w - 2.0f > 2.0f)
        for (int i = 1; i <= 8; ++i)
            g.drawHorizontalLine ((int) ((float) i * h / 9.0f), 2.0f, w - 2.0f);

    if (h - 2.0f > 2.0f)
        for (int i = 1; i <= 6; ++i)
            g.drawVerticalLine ((int) ((float) i * w / 7.0f), 2.0f, h - 2.0f);
}

void SpectrumAnalyzer::drawMoving (juce::Image::BitmapData& pixels, float pixelScale)
{
    if (spectrumPath.isEmpty())
        return;

    // The area, the glow and the curve, drawn by columns of the frame's pixels (see
    // TraceColumns).
    curveColumns.build (spectrumPath, pixels.width, pixels.height, pixelScale);
    curveColumns.fillDownTo (pixels, (float) pixels.height, juce::Colour (0x1F9933FF));
    const auto pen = getDesignScale() * pixelScale;
    curveColumns.stroke (pixels, { { widestPen * pen, juce::Colour (0x409933FF) }, { 2.0f * pen, juce::Colour (0xFFCC55FF) } });
}

juce::Range<float> SpectrumAnalyzer::getMovingHeights() const
{
    // From the glow's top, half the widest pen above the curve and a row of anti-aliasing, down
    // to the floor the area is filled to.
    const auto reach = 0.5f * widestPen * getDesignScale() + 1.0f;
    return { spectrumPath.getBounds().getY() - reach, (float) getHeight() };
}

void SpectrumAnalyzer::paintOverlay (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto unit = getDesignScale();

    g.setColour (juce::Colour (0x599933FF));
    g.drawRoundedRectangle (0.5f * unit, 0.5f * unit, w - 1.0f * unit, h - 1.0f * unit, 16.0f * unit, 1.2f * unit);
}
