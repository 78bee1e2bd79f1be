/*
 * Draws the plug-in window and keeps the knob readouts up to date. The surface that never changes
 * is rendered once into an image at device resolution; painting copies the part being repainted
 * from it, then draws in design units what does change: the drop or loading zone and the mode tag.
 * The image is made again when it is missing or the pixel scale differs, so nothing that depends
 * on a slot may be drawn into it. The readout labels are refreshed apart from painting, and their
 * texts are rebuilt only when a shown value has changed.
 */
#include "editor/KorvaxEditor.h"

#include "app/JuceCompat.h"
#include "editor/EditorLayout.h"
#include "editor/EditorStyle.h"
#include "editor/ProductInfo.h"
#include "editor/RateMapping.h"
#include "engine/KorvaxProcessor.h"
#include "engine/MetaFilter.h"

#include <cmath>
#include <cstring>

namespace
{
namespace Slot = vexatone::Slot;

using editorStyle::amber;
using editorStyle::headerFont;
using editorStyle::modePink;
using editorStyle::purple;
using editorStyle::subHeaderFont;
using editorStyle::violet;

// The captions' lilac, a little translucent over the panels.
const juce::Colour lilac = editorStyle::lilac.withAlpha (0.95f);

// Text wider than w is cut short with an ellipsis, so a long string cannot run into its neighbour.
void drawLeft (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h)
{
    g.drawText (text, x, y, w, h, juce::Justification::left, true);
}

/** Shortest form, up to six significant digits (33.3333, 50, 0.5). */
juce::String shortNumber (double value)
{
    // Zero places means "no fixed number of places" to juce::String, not rounding to a whole
    // number: 0.5 stays 0.5, and 50 gets no trailing zeros.
    return juce::String (value, 0);
}

/** 1.0k from 1000 Hz upwards, else the plain number (999.5). */
juce::String kiloForm (float hz)
{
    // The choice is made on the unrounded value: 999.96 stays as it is, 1000 gives 1.0k and 12345
    // gives 12.3k.
    return hz >= 1000.0f ? juce::String (hz / 1000.0, 1) + "k" : shortNumber (hz);
}

juce::String percent (float fraction)
{
    // The slot's fraction becomes a percentage here: 0.5 reads 50% and 0.125 reads 12.5%.
    return shortNumber ((double) fraction * 100.0) + "%";
}

juce::String readoutText (vexatone::ReadoutFormat format, float value)
{
    using vexatone::ReadoutFormat;

    // There is no default case, so compilers that check switches over enums can point out a format
    // added without a text. A format without a readout leaves the switch and yields an empty
    // string.
    switch (format)
    {
        case ReadoutFormat::percent: return percent (value);
        case ReadoutFormat::rate: return vexatone::rateMapping::rateHzText (value) + " Hz";
        case ReadoutFormat::semitones: return juce::String (value, 1) + " st";
        case ReadoutFormat::frequency: return kiloForm (value);
        case ReadoutFormat::twoDecimals: return juce::String (value, 2);
        case ReadoutFormat::hertz: return juce::String (value, 2) + " Hz";
        case ReadoutFormat::filterType: return MetaFilter::typeName (MetaFilter::typeFromSlot (value));
        case ReadoutFormat::decibels: return juce::String (value, 1) + " dB";
        case ReadoutFormat::none: break;
    }

    return {};
}

} // namespace

//==============================================================================
void KorvaxEditor::paint (juce::Graphics& g)
{
    // Read before any transform is added, since the context's scale factor takes the current
    // transform into account.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Only a missing image or a new pixel scale is noticed here, not a new window size: whatever
    // resizes the editor has to clear the image for the surface to be rendered again.
    if (surfaceCache.isNull() || surfaceCacheScale != pixelScale)
        renderSurfaceCache (pixelScale);

    {
        // Only the part being repainted: the displays redraw small areas many times a second.
        juce::Graphics::ScopedSaveState saved (g);
        // Taken before the transform below, so that it is in the editor's own units; afterwards
        // the same call would answer in image pixels.
        const auto area = g.getClipBounds();

        if (pixelScale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));

        // Rounds outwards so that no partly covered pixel is left unpainted. At a scale of 1.5, a
        // clip from x = 10 to 15 becomes 15 to 22.5 and then pixels 15 to 23. The intersection
        // keeps the clipped image inside the cache, and may be empty.
        const auto pixels = (area.toFloat() * pixelScale).getSmallestIntegerContainer().getIntersection (surfaceCache.getBounds());

        if (! pixels.isEmpty())
            g.drawImageAt (surfaceCache.getClippedImage (pixels), pixels.getX(), pixels.getY());
    }

    // The saved state has been restored by now, so this scale acts on the editor's units alone,
    // and everything below uses design coordinates.
    g.addTransform (juce::AffineTransform::scale (getScale()));

    // A dropped file decodes in the background; the zone stays up with its name until it is in.
    const auto loadingFile = processor.getLoadingSampleFile();

    if (isFileDragOver || loadingFile != juce::File())
    {
        // The same rectangle as the outer frame in paintStaticSurface, which ends above the
        // pattern strip. Its middle is at y = 495, where the 28 unit high text starting at 481 is
        // centred too.
        const juce::Rectangle<float> zone (6.0f, 6.0f, 788.0f, 978.0f);
        g.setColour (purple.withAlpha (0.18f));
        g.fillRoundedRectangle (zone, 10.0f);
        g.setColour (purple.withAlpha (0.85f));
        g.drawRoundedRectangle (zone, 10.0f, 2.5f);
        g.setFont (juce::FontOptions (20.0f, juce::Font::bold));
        g.setColour (amber);
        // While a new file is dragged over during a load, the drop text takes precedence over the
        // loading name.
        const auto text = isFileDragOver ? juce::String ("DROP SAMPLE") : "Loading " + loadingFile.getFileName() + "...";
        g.drawText (text, 0, 481, designWidth, 28, juce::Justification::centred, true);
    }

    // Laying out the tag's text costs more than the rest of a small repaint; skip it when
    // the repaint lies elsewhere.
    if (! g.clipRegionIntersects ({ 700, 160, 56, 14 }))
        return;

    const auto mode = modeIndexFromSlot (processor.getSlotValue (Slot::mode));

    // The dot (x 746 to 753) and the text (x 700 to 740) both lie inside the rectangle tested
    // above. If either moves or grows, that rectangle has to follow, or small repaints will miss
    // it. Anything drawn after the test is likewise skipped when the repaint lies elsewhere.
    g.setColour (modePink.withAlpha (0.8f));
    g.fillEllipse (746.0f, 163.0f, 7.0f, 7.0f);
    g.setColour (modePink.withAlpha (0.4f));
    g.setFont (headerFont());
    // Any mode past the fifth, or no usable number, tags as the last.
    g.drawText (vexatone::modeShortNames[juce::isPositiveAndBelow (mode, numModes) ? mode : numModes - 1],
                700, 162, 40, 10, juce::Justification::right, true);
}

void KorvaxEditor::renderSurfaceCache (float pixelScale)
{
    // At least one pixel each way, so that an editor without a size yet still gets a valid image.
    const auto width = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale));

    // The image has no alpha channel and is not cleared on creation, so its content is undefined
    // until the fill below has covered every pixel.
    surfaceCache = juce::Image (juce::Image::RGB, width, height, false);
    surfaceCacheScale = pixelScale;

    juce::Graphics g (surfaceCache);

    // Covers the sliver a rounded window height may leave below the design area.
    g.fillAll (juce::Colour (0xFF07051A));
    // Goes from design units straight to device pixels. A window 1200 wide on a display with a
    // pixel scale of 2 gives 1.5 * 2 = 3, and 800 * 3 is the image's width of 2400.
    g.addTransform (juce::AffineTransform::scale (getScale() * pixelScale));
    paintStaticSurface (g);
}

// Paints from back to front in design units: background, scan lines, frames, header, panels and
// then captions. The order matters, because many of the fills are translucent and the later ones
// tint what lies below them.
void KorvaxEditor::paintStaticSurface (juce::Graphics& g) const
{
    namespace info = vexatone::productInfo;

    // The picture above the pattern strip keeps its own gradient; the strip continues in its
    // last colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0E0A22), 0.0f, 0.0f,
                                             juce::Colour (0xFF07051A), 0.0f, (float) topDesignHeight, false));
    g.fillRect (0, 0, designWidth, topDesignHeight);
    g.setColour (juce::Colour (0xFF07051A));
    g.fillRect (0, topDesignHeight, designWidth, designHeight - topDesignHeight);

    g.setColour (juce::Colours::black.withAlpha (0.1f));

    // A one unit dark line on every third unit, over the strip as well as the picture above it.
    for (int y = 0; y < designHeight; y += 3)
        g.fillRect (0, y, designWidth, 1);

    g.setColour (violet.withAlpha (0.65f));
    g.drawRoundedRectangle (6.0f, 6.0f, 788.0f, 978.0f, 10.0f, 1.2f);
    g.setColour (violet.withAlpha (0.25f));
    g.drawRoundedRectangle (8.0f, 8.0f, 784.0f, 974.0f, 9.0f, 1.0f);

    drawCornerBracket (g, 10.0f, 10.0f, 1.0f, 1.0f);
    drawCornerBracket (g, 790.0f, 10.0f, -1.0f, 1.0f);
    drawCornerBracket (g, 10.0f, 980.0f, 1.0f, -1.0f);
    drawCornerBracket (g, 790.0f, 980.0f, -1.0f, -1.0f);

    g.setColour (juce::Colour (0xFF1C1040).withAlpha (0.97f));
    g.fillRoundedRectangle (12.0f, 8.0f, 776.0f, 36.0f, 8.0f);
    g.setColour (violet.withAlpha (0.65f));
    g.fillRect (12, 44, 776, 1);

    const juce::Font titleFont = juce::FontOptions (24.0f, juce::Font::bold);
    // Measured with the font that draws it, so that the second run starts where the first one
    // ends. The fraction is dropped: a width of 95.7 puts the second run at 20 + 95 = 115.
    const auto firstRunWidth = (int) vexatone::compat::getStringWidth (titleFont, info::titleFirstRun);
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xFFDD66FF));
    drawLeft (g, info::titleFirstRun, 20, 10, 200, 32);
    g.setColour (juce::Colour (0xFFFF44AA));
    drawLeft (g, info::titleSecondRun, 20 + firstRunWidth, 10, 120, 32);

    g.setFont (subHeaderFont());
    g.setColour (lilac);
    // The triangle is not ASCII, so its bytes have to be marked as UTF-8 for juce::String to read
    // them as one character.
    drawLeft (g, info::headerVersion() + juce::String (juce::CharPointer_UTF8 ("  \xe2\x96\xb6  GLITCH AUDIO PROCESSOR")), 168, 20, 280, 13);

    // The dots stop short of the "?" box to their left.
    for (int i = 0; i < 4; ++i)
    {
        // Runs from right to left, at x = 776, 766, 756 and 746; only the rightmost dot is bright.
        g.setColour (purple.withAlpha (i == 0 ? 0.9f : 0.2f));
        g.fillEllipse (776.0f - 10.0f * (float) i, 20.0f, 7.0f, 7.0f);
    }

    const auto aboutBox = vexatone::editorLayout::aboutBox.toFloat();
    g.setColour (purple.withAlpha (0.25f));
    g.fillRoundedRectangle (aboutBox, 4.0f);
    g.setColour (purple.withAlpha (0.6f));
    g.drawRoundedRectangle (aboutBox, 4.0f, 0.5f);
    g.setFont (headerFont());
    g.setColour (juce::Colour (0xFFCC44FF));
    g.drawText ("?", aboutBox.toNearestInt(), juce::Justification::centred, true);

    for (const auto& section : vexatone::editorLayout::sections)
        if (section.hasPanel)
            drawPanel (g, (float) section.panel.x, (float) section.panel.y, (float) section.panel.w, (float) section.panel.h,
                       juce::Colour (section.accent));

    g.setFont (headerFont());

    // A second pass, so that each title is drawn after all the panels and none can cover it.
    for (const auto& section : vexatone::editorLayout::sections)
    {
        if (! section.hasPanel)
            continue;

        g.setColour (juce::Colour (section.titleColour));
        const auto& area = section.titleArea;
        drawLeft (g, section.title, area.x, area.y, area.w, area.h);
    }

    g.setFont (subHeaderFont());
    g.setColour (lilac);
    drawLeft (g, "MODE", 434, 337, 60, 12);
    drawLeft (g, "OSCILLOSCOPE", 434, 516, 100, 12);
    g.setColour (violet.withAlpha (0.55f));
    g.fillRect (434, 650, 330, 1);
    g.setColour (juce::Colour (0xFFDD66FF).withAlpha (0.95f));
    drawLeft (g, "PERFORMANCE", 434, 652, 130, 12);
    g.setColour (lilac);
    drawLeft (g, "OUTPUT", 434, 730, 130, 12);

    g.setColour (violet.withAlpha (0.35f));
    g.fillRect (419, 50, 1, 790);

    g.setFont (headerFont());
    g.setColour (juce::Colour (0xFFFF55BB));
    drawLeft (g, "PANNER", 500, 854, 120, 16);
    g.setColour (juce::Colour (0xFFFF44AA).withAlpha (0.35f));
    g.fillRect (480, 858, 1, 112);
}

// Two translucent fills, the inner one inset by 3 units, make the rim; the accent colours only the
// hairline and the outline.
void KorvaxEditor::drawPanel (juce::Graphics& g, float x, float y, float w, float h, juce::Colour accent)
{
    g.setColour (juce::Colour (0xEB18123A));
    g.fillRoundedRectangle (x, y, w, h, 10.0f);
    g.setColour (juce::Colour (0xD91F1848));
    g.fillRoundedRectangle (x + 3.0f, y + 3.0f, w - 6.0f, h - 6.0f, 8.0f);

    const auto hairlineLeft = x + 10.0f;
    const auto hairlineRight = x + w - 10.0f;

    // A panel 20 units wide or less has no room between the two insets and gets no hairline.
    if (hairlineRight > hairlineLeft)
    {
        g.setColour (accent.withAlpha (0.7f));
        // Cut to a whole design unit, so a panel at y = 50.5 has its hairline at 53, not 53.5.
        g.fillRect (juce::Rectangle<float> (hairlineLeft, (float) (int) (y + 3.0f), hairlineRight - hairlineLeft, 1.0f));
    }

    g.setColour (accent.withAlpha (0.3f));
    // Inset by half the line's thickness, which keeps the whole stroke within the panel's bounds.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 10.0f, 1.0f);
}

// The signs of dx and dy turn both arms towards the inside of the frame: from (790, 980) with -1
// and -1 they run to x = 772 and to y = 962.
void KorvaxEditor::drawCornerBracket (juce::Graphics& g, float x, float y, float dx, float dy)
{
    g.setColour (juce::Colour (0xFFCC55FF).withAlpha (0.6f));
    g.drawLine (x, y, x + 18.0f * dx, y, 2.0f);
    g.drawLine (x, y, x, y + 18.0f * dy, 2.0f);
}

//==============================================================================
void KorvaxEditor::updateValueLabels()
{
    using vexatone::ReadoutFormat;

    // The texts depend on the knob values (and the synced rate) alone: unchanged values leave
    // them as they are. The first knobs of the table are the ones with a readout.
    std::array<float, numValueLabels> sources {};

    for (size_t i = 0; i < sources.size(); ++i)
    {
        // Knobs, knob specs and labels share one index, so the entries with a readout have to stay
        // at the front of the knob table.
        const auto value = knobs[i]->getValue();

        // RATE's label shows the rate that plays, which a tempo division decides.
        sources[i] = vexatone::knobSpecs[i].readout == ReadoutFormat::rate ? getShownRateHz (value) : value;
    }

    // The flag covers the first call, when the stored zeros could match real knob values before
    // any text was set. Comparing bytes rather than floats also lets an unchanged NaN count as
    // unchanged.
    if (labelsShowSources && std::memcmp (sources.data(), labelSources.data(), sizeof (sources)) == 0)
        return;

    labelSources = sources;
    labelsShowSources = true;

    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& spec = vexatone::knobSpecs[i];
        // The labels only display, so setting them tells no listener.
        valueLabels[i]->setText (spec.readoutPrefix + readoutText (spec.readout, sources[i]), juce::dontSendNotification);
    }
}
