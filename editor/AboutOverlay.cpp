/*
 * Paints the about card from fixed offsets within a centred rectangle and hides itself on a click.
 * The whole picture is redrawn from constants and the current size in paint(), with no child
 * components and no stored state. Later shapes cover earlier ones, so the order of the drawing
 * calls matters.
 */
#include "editor/AboutOverlay.h"

#include "app/JuceCompat.h"
#include "editor/ProductInfo.h"

namespace
{
const juce::Colour accentViolet { 0xFF9933FF };
const juce::Colour hintLilac { 0xFF9977BB };
} // namespace

AboutOverlay::AboutOverlay() = default;
AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    // Only hides the component; it stays alive and can be made visible again.
    setVisible (false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    namespace info = vexatone::productInfo;

    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 8.0f);

    // Everything below is placed from this corner, so the card stays centred at any size: a width
    // of 800 gives x0 = (800 - 360) / 2 = 220.
    const auto x0 = (w - cardWidth) / 2;
    const auto y0 = (h - cardHeight) / 2;
    const auto card = juce::Rectangle<int> (x0, y0, cardWidth, cardHeight).toFloat();

    g.setColour (juce::Colour (0xFF18122E));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (accentViolet);
    g.drawRoundedRectangle (card, 10.0f, 1.0f);

    // The plain rectangle squares off the header's lower corners.
    g.setColour (juce::Colour (0xFF13082A));
    g.fillRoundedRectangle ((float) x0, (float) y0, (float) cardWidth, 44.0f, 10.0f);
    g.fillRect (x0, y0 + 24, cardWidth, 20);

    g.setColour (accentViolet.withAlpha (0.5f));
    g.fillRect (x0, y0 + 44, cardWidth, 1);

    const juce::Font titleFont = juce::FontOptions (22.0f, juce::Font::bold);
    // The title is drawn in two colours, so the second run starts where the first one ends. The
    // measurement must use the font that draws it, or the runs would overlap or drift apart.
    const auto firstRunWidth = (int) vexatone::compat::getStringWidth (titleFont, info::titleFirstRun);
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xFFCC44FF));
    g.drawText (info::titleFirstRun, x0 + 16, y0 + 10, 170, 28, juce::Justification::left, true);
    g.setColour (juce::Colour (0xFFFF2299));
    g.drawText (info::titleSecondRun, x0 + 16 + firstRunWidth, y0 + 10, 100, 28, juce::Justification::left, true);

    g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xFF9966CC));
    // 328 is the card's width less a margin of 16 on either side (360 - 32). Text that does not
    // fit ends in an ellipsis.
    g.drawText (info::description, x0 + 16, y0 + 56, 328, 16, juce::Justification::left, true);

    // The rows sit 22 pixels apart and are 18 high, which leaves a gap of 4 between them.
    drawInfoRow (g, x0, y0 + 84, "Version", info::version);
    drawInfoRow (g, x0, y0 + 106, "Developer", info::developer);
    drawInfoRow (g, x0, y0 + 128, "Format", info::format);
    drawInfoRow (g, x0, y0 + 150, "Built with", info::builtWith);

    g.setColour (accentViolet.withAlpha (0.2f));
    g.fillRect (x0 + 16, y0 + 176, 328, 1);

    g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xFF8A78B0));
    g.drawText (info::featureLine, x0 + 16, y0 + 184, 328, 16, juce::Justification::left, true);

    g.setColour (accentViolet.withAlpha (0.2f));
    g.fillRect (x0 + 16, y0 + 208, 328, 1);

    g.setFont (juce::FontOptions (11.0f, juce::Font::plain));
    g.setColour (hintLilac);
    g.drawText (info::copyrightLine, x0 + 16, y0 + 216, 328, 16, juce::Justification::left, true);

    g.setColour (hintLilac.withAlpha (0.7f));
    g.drawText (info::closeHint, x0, y0 + 248, cardWidth, 16, juce::Justification::centred, true);
}

void AboutOverlay::drawInfoRow (juce::Graphics& g, int x0, int y, const juce::String& key, const juce::String& value)
{
    // Font and colours are set on each call, so a row does not depend on what was drawn before it.
    // The key ends at 16 + 120 = 136, the value starts at 140 and ends at 344, the card's right
    // margin.
    g.setFont (juce::FontOptions (13.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xFFAA88CC));
    g.drawText (key, x0 + 16, y, 120, 18, juce::Justification::left, true);
    g.setColour (juce::Colour (0xFFEEDDFF));
    g.drawText (value, x0 + 140, y, 204, 18, juce::Justification::left, true);
}
