#include "tests/editor/EditorTestSupport.h"

#include "editor/EditorWindowSize.h"
#include "editor/ProductInfo.h"
#include "engine/MetaFilter.h"

namespace
{
using editortest::colourDistance;
using editortest::containsColourNear;
using editortest::EditorFixture;
namespace Slot = vexatone::Slot;
namespace windowSize = vexatone::editorWindowSize;
} // namespace

TEST (EditorWindowSize, OpensAsLargeAsTheDisplayLetsTheWholeWindowBe)
{
    struct Case
    {
        int wanted;
        juce::Rectangle<int> userArea;
        int expected;
    };

    const juce::BorderSize<int> standalone { 56, 4, 8, 4 };

    const Case cases[] {
        { 800, { 0, 0, 1920, 1200 }, 800 },  // room enough: the wanted width
        { 1400, { 0, 0, 1920, 1200 }, 917 }, // (1200 - 64) x 800 / 990, rounded down
        { 800, { 0, 0, 1280, 1000 }, 756 },  // a 1000-pixel screen: the bottom row stays on it
        { 800, { 0, 0, 600, 2000 }, 592 },   // narrow: the width decides
        { 800, { 0, 0, 640, 480 }, 400 },    // never below the resize limit
        { 3000, { 0, 0, 8000, 8000 }, 1600 } // nor above it
    };

    for (const auto& c : cases)
        EXPECT_EQ (windowSize::fittingWidth (c.wanted, c.userArea, standalone, 800, 990, 400, 1600), c.expected)
            << c.wanted << " on " << c.userArea.toString();

    EXPECT_EQ (windowSize::chromeFor (juce::AudioProcessor::wrapperType_Standalone).getTopAndBottom(), 64);
}

TEST_F (EditorFixture, RemembersTheSizeTheUserChoseForTheNextWindow)
{
    EXPECT_EQ (editor->getWidth(), 800);

    editor->setSize (600, KorvaxEditor::heightForWidth (600));
    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), KorvaxEditor::heightForWidth (600));

    // A window closed at the size it opened at leaves the choice as it was.
    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getWidth(), 600);

    // A file that holds no usable width is ignored; the design's size opens.
    for (const char* text : { "width=abc\n", "", "height=700\n", "width=-5\n", "width=123456789\n" })
    {
        closeEditor();
        ASSERT_TRUE (windowSize::getFile().replaceWithText (text));
        openEditor();
        EXPECT_EQ (editor->getWidth(), 800) << text;
    }

    // A width outside the limits is held to them.
    closeEditor();
    ASSERT_TRUE (windowSize::getFile().replaceWithText ("width=5000\n"));
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1600);
}

TEST_F (EditorFixture, MendedDrawingShowsWhatWasCovered)
{
    const auto image = editortest::snapshot (*editor);
    editortest::savePng (image, "editor-mended");

    // The "MODE" title over the mode buttons is no longer under the pad.
    EXPECT_TRUE (containsColourNear (image, { 434, 337, 40, 12 }, juce::Colour (0xFFAA88CC), 40));
    EXPECT_LE (access->pad().getBottom(), 337);

    // The spectrum panel ends where the left column does: right of the glitch engine panel
    // only the background shows (row 100 has no scanline).
    const auto background = juce::Colour (0xFF0E0A22).interpolatedWith (juce::Colour (0xFF07051A), 100.0f / 990.0f);
    EXPECT_LE (colourDistance (image.getPixelAt (781, 100), background), 3);

    // The header's dots keep clear of the "?" box.
    const auto dot = juce::Colour (0xFF9933FF);
    EXPECT_FALSE (containsColourNear (image, { 737, 18, 8, 11 }, dot.withAlpha (0.2f), 3));
    EXPECT_TRUE (containsColourNear (image, { 776, 20, 7, 7 }, juce::Colour (0xFF1C1040).overlaidWith (dot.withAlpha (0.9f)), 12));

    // The tempo cells lie inside the glitch section (160 to 295), clear of its frame.
    const auto bar = access->syncBar().getBounds();
    EXPECT_GE (bar.getY(), 163);
    EXPECT_LE (bar.getBottom(), 292);
}

TEST_F (EditorFixture, FilterModeReadoutsNameTheTypeTheFilterPlaysForEveryParameterValue)
{
    auto* parameter = processor.getParameterForSlot (Slot::filterType);
    ASSERT_NE (parameter, nullptr);
    auto& knob = access->knob ("MODE");

    // The parameter's 0.01 grid: 0.00 to 0.32 low-pass, 0.33 to 0.65 high-pass, from 0.66 band-pass.
    for (int k = 0; k <= 100; ++k)
    {
        parameter->setValueNotifyingHost ((float) k / 100.0f);
        const auto held = parameter->convertFrom0to1 (parameter->getValue());
        processor.setSlotValue (Slot::filterType, held);
        access->tick();

        const auto expected = k < 33 ? "LPF" : k < 66 ? "HPF"
                                                      : "BPF";
        const auto playing = MetaFilter::typeName (MetaFilter::typeFromSlot (processor.getSlotValue (Slot::filterType)));

        EXPECT_STREQ (playing, expected) << k;
        EXPECT_EQ (access->label (16).getText(), juce::String ("Mode: ") + playing) << k;
        EXPECT_EQ (knob.getReadoutText(), juce::String (playing)) << k;
    }
}

TEST_F (EditorFixture, ModeButtonsTogglesTempoCellsAndTheAboutBoxCarryTooltips)
{
    for (int i = 0; i < KorvaxEditor::numModes; ++i)
    {
        EXPECT_EQ (access->modeButton (i).getButtonText(), juce::String (vexatone::modeNames[i]));
        EXPECT_TRUE (access->modeButton (i).getTooltip().isNotEmpty()) << i;
    }

    EXPECT_TRUE (access->freezeButton().getTooltip().isNotEmpty());
    EXPECT_TRUE (access->reverseButton().getTooltip().isNotEmpty());

    auto& bar = access->syncBar();
    const char* const divisions[] { "1/2", "1/4", "1/8", "1/16", "1/32" };

    for (int cell = 0; cell < 5; ++cell)
    {
        const auto x = (int) ((float) cell * 19.8f) + 3;
        EXPECT_TRUE (bar.getTooltipAt ({ x, 7 }).contains (juce::String (divisions[cell]) + " notes")) << cell;
    }

    EXPECT_TRUE (bar.getTooltipAt ({ -3, 7 }).isEmpty());

    // The "?" box is painted on the surface, which answers for it.
    EXPECT_TRUE (editor->getTooltipAt ({ 725, 23 }).startsWith ("About"));
    EXPECT_TRUE (editor->getTooltipAt ({ 700, 23 }).isEmpty());
}

TEST (ProductInfo, AboutCardAndHeaderGiveTheBuildsVersionAndFormats)
{
    namespace info = vexatone::productInfo;
    EXPECT_STREQ (info::version, JucePlugin_VersionString);
    EXPECT_EQ (info::headerVersion(), "v" + juce::String (JucePlugin_VersionString).upToFirstOccurrenceOf (".", false, false));

    for (const char* format : { "VST3", "LV2", "Standalone" })
        EXPECT_TRUE (juce::String (info::format).contains (format)) << format;
}
