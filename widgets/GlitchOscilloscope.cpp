/*
 * Turns the processor's ring of samples into a glowing line, with a grid behind it and a border
 * and caption painted separately. updateWaveformPath copies the ring, rebuilds waveformPath in
 * component coordinates and reports whether anything changed. drawMoving and getMovingHeights both
 * work from the path it last built, so it has to run before they have a trace to show. The
 * backdrop and overlay depend only on the component's size and design scale.
 */
#include "widgets/GlitchOscilloscope.h"

#include "app/JuceCompat.h"
#include "engine/KorvaxProcessor.h"

GlitchOscilloscope::GlitchOscilloscope (KorvaxProcessor& processorToShow, Refresh refreshBy)
    : RefreshedDisplay (timerPeriodMs, refreshBy),
      processor (processorToShow)
{
}

GlitchOscilloscope::~GlitchOscilloscope() = default;

bool GlitchOscilloscope::updateWaveformPath()
{
    // The audio thread keeps writing while we read: each sample is read whole (relaxed atomic),
    // and a trace that mixes two passes of the ring is acceptable.
    std::array<float, numSamples> samples;

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = processor.scopeRing[i].load (std::memory_order_relaxed);

    // The bounds count as well as the samples, because the path is stored in component units: a
    // resize under an unchanging signal still needs a rebuild. The flag forces the first build.
    if (hasShownTrace && samples == shownSamples && getLocalBounds() == shownBounds)
        return false;

    shownSamples = samples;
    shownBounds = getLocalBounds();
    hasShownTrace = true;

    const auto w = (float) getWidth();
    const auto halfHeight = 0.5f * (float) getHeight();
    constexpr auto lastIndex = (float) (numSamples - 1);

    waveformPath.clear();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = samples[(size_t) i];
        // Dividing by the last index puts the first sample at 0 and the last exactly at the full
        // width.
        const auto x = (float) i / lastIndex * w;
        // Zero lies at mid-height and positive samples go up, since y grows downwards: at height
        // 100, 0 gives 50.
        const auto y = halfHeight - halfHeight * sample * traceAmplitude;

        if (i == 0)
            waveformPath.startNewSubPath (x, y);
        else
            waveformPath.lineTo (x, y);
    }

    return true;
}

void GlitchOscilloscope::paintBackdrop (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF130E28), 0.0f, 0.0f,
                                             juce::Colour (0xFF0A0818), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f * getDesignScale());

    // Grid lines are inset by 2 at both ends, so a side of 4 or less leaves them no length.
    const auto wide = w - 2.0f > 2.0f;
    const auto tall = h - 2.0f > 2.0f;

    g.setColour (juce::Colour (0xE62A1A50));

    for (const auto f : { 0.25f, 0.5f, 0.75f })
        if (wide)
            g.drawHorizontalLine ((int) (f * h), 2.0f, w - 2.0f);

    for (int i = 1; i <= 3; ++i)
        if (tall)
            g.drawVerticalLine ((int) ((float) i * w * 0.25f), 2.0f, h - 2.0f);

    if (wide)
    {
        g.setColour (juce::Colour (0xE63A1A66));
        g.drawHorizontalLine ((int) (h * 0.5f), 2.0f, w - 2.0f);
    }
}

void GlitchOscilloscope::drawMoving (juce::Image::BitmapData& pixels, float pixelScale)
{
    if (waveformPath.isEmpty())
        return;

    // Drawn by columns of the frame's pixels (see TraceColumns).
    traceColumns.build (waveformPath, pixels.width, pixels.height, pixelScale);
    // Pens are in design units but the target is in pixels: at design scale 1.5 and pixel scale 2,
    // the 1.5 pen is 4.5 pixels wide.
    const auto pen = getDesignScale() * pixelScale;
    traceColumns.stroke (pixels, { { widestPen * pen, juce::Colour (0x26FF2299) },
                                   { 3.0f * pen, juce::Colour (0x4CFF2299) },
                                   { 1.5f * pen, juce::Colour (0xFFFF55BB) } });
}

juce::Range<float> GlitchOscilloscope::getMovingHeights() const
{
    // The glow, the widest pen, reaches half its width beyond the line, and a row further with
    // its anti-aliasing.
    const auto bounds = waveformPath.getBounds();
    // No pixel scale here, as the path's bounds are in component units. A pen wider than widestPen
    // would reach past this range.
    const auto reach = 0.5f * widestPen * getDesignScale() + 1.0f;
    return { bounds.getY() - reach, bounds.getBottom() + reach };
}

void GlitchOscilloscope::paintOverlay (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto unit = getDesignScale();

    g.setColour (juce::Colour (0x599933FF));
    g.drawRoundedRectangle (0.5f * unit, 0.5f * unit, w - 1.0f * unit, h - 1.0f * unit, 8.0f * unit, 1.2f * unit);

    g.setColour (juce::Colour (0xF2AA88CC));
    g.setFont (juce::FontOptions (10.0f * unit, juce::Font::bold));
    // Scaling the whole rectangle moves and sizes the caption together: at unit 2 it starts at 12,
    // 8 and measures 140 by 22.
    g.drawText ("WAVEFORM", juce::Rectangle<float> (6.0f, 4.0f, 70.0f, 11.0f) * unit, juce::Justification::left, true);
}
