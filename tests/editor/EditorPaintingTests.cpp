#include "tests/editor/EditorTestSupport.h"

#include "app/JuceCompat.h"
#include "editor/ProductInfo.h"

#include <array>

namespace
{
using editortest::colourDistance;
using editortest::containsColourNear;
using editortest::EditorFixture;
using editortest::over;
using editortest::pixelAtDesign;

/** The background gradient at a design height, before scanlines and panels. */
juce::Colour backgroundAt (float y)
{
    return juce::Colour (0xFF0E0A22).interpolatedWith (juce::Colour (0xFF07051A), y / 990.0f);
}

/** The two panel bodies over the background. */
juce::Colour panelBodyOver (juce::Colour background)
{
    return over (over (background, juce::Colour (0xEB18123A)), juce::Colour (0xD91F1848));
}

} // namespace

TEST_F (EditorFixture, PaintsTheSurfaceAtFullAndHalfSize)
{
    for (const auto width : { 800, 400 })
    {
        editor->setSize (width, KorvaxEditor::heightForWidth (width));
        const auto scale = (float) width / 800.0f;
        const auto image = editortest::snapshot (*editor);
        editortest::savePng (image, "editor-" + juce::String (width));

        // Between the frame and the panels only the background shows (row 500 has no scanline).
        // At half size a pixel row also takes in part of a scanline.
        EXPECT_LE (colourDistance (pixelAtDesign (image, scale, 10, 500), backgroundAt (500)), width == 800 ? 2 : 4) << width;

        // A scanline row is a tenth darker than the background.
        if (width == 800)
        {
            EXPECT_LE (colourDistance (image.getPixelAt (10, 501), over (backgroundAt (501), juce::Colours::black.withAlpha (0.1f))), 2);
        }

        // The header bar, then a bare spot of the glitch panel body.
        EXPECT_LE (colourDistance (pixelAtDesign (image, scale, 600, 40),
                                   over (backgroundAt (40), juce::Colour (0xFF1C1040).withAlpha (0.97f))),
                   3)
            << width;
        EXPECT_LE (colourDistance (pixelAtDesign (image, scale, 406, 240), panelBodyOver (backgroundAt (240))), 4) << width;

        // Section accents along the panels' top edges, against the body just below them:
        // violet over the glitch panel, teal over the bands, amber over the filter.
        const auto accentShift = [&] (float y)
        {
            const auto line = pixelAtDesign (image, scale, 260, y);
            const auto body = pixelAtDesign (image, scale, 260, y + 6);
            return std::array<int, 3> { line.getRed() - body.getRed(), line.getGreen() - body.getGreen(),
                                        line.getBlue() - body.getBlue() };
        };

        const auto violet = accentShift (163);
        const auto teal = accentShift (308);
        const auto amber = accentShift (578);
        EXPECT_GT (violet[0], 15) << width;
        EXPECT_GT (violet[2], 15) << width;
        EXPECT_GT (teal[1], 30) << width;
        EXPECT_GT (teal[1], teal[0] + 30) << width;
        EXPECT_GT (amber[0], 30) << width;
        EXPECT_GT (amber[0], amber[2] + 30) << width;

        // The "?" box is purple over the header bar.
        const auto aboutBox = pixelAtDesign (image, scale, 716, 25);
        EXPECT_GT (aboutBox.getBlue(), 0x60) << width;
        EXPECT_GT (aboutBox.getBlue(), aboutBox.getGreen() + 40) << width;
    }
}

TEST_F (EditorFixture, DrawsTheProductNameInTwoColours)
{
    namespace info = vexatone::productInfo;
    const auto image = editortest::snapshot (*editor);
    const juce::Font titleFont = juce::FontOptions (24.0f, juce::Font::bold);
    const auto split = 20 + (int) vexatone::compat::getStringWidth (titleFont, info::titleFirstRun);

    const juce::Rectangle<int> firstRun (20, 12, split - 20, 28);
    const juce::Rectangle<int> secondRun (split, 12, 60, 28);

    EXPECT_TRUE (containsColourNear (image, firstRun, juce::Colour (0xFFDD66FF), 12));
    EXPECT_FALSE (containsColourNear (image, firstRun, juce::Colour (0xFFFF44AA), 12));
    EXPECT_TRUE (containsColourNear (image, secondRun, juce::Colour (0xFFFF44AA), 12));
    EXPECT_FALSE (containsColourNear (image, secondRun, juce::Colour (0xFFDD66FF), 12));
}

TEST_F (EditorFixture, ResizedSurfaceMatchesOneOpenedAtThatSize)
{
    editortest::snapshot (*editor);
    editor->setSize (400, 555);
    const auto resized = editortest::snapshot (*editor);

    // A second editor on the same processor, drawn first at the small size.
    KorvaxEditor fresh (processor);
    fresh.setSize (400, 555);
    const auto direct = editortest::snapshot (fresh);

    EXPECT_TRUE (editortest::sameArea (resized, direct, resized.getBounds()));
}

TEST_F (EditorFixture, DropZoneShowsOnlyWhileAFileHovers)
{
    const auto before = editortest::snapshot (*editor);
    const juce::StringArray files { juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() };

    editor->fileDragEnter (files, 100, 100);
    EXPECT_TRUE (access->isFileDragOver());
    const auto hovering = editortest::snapshot (*editor);
    editortest::savePng (hovering, "editor-drop-zone");

    // Purple at 0.18 over the bare background, and the caption in the middle.
    EXPECT_LE (colourDistance (hovering.getPixelAt (10, 500),
                               over (before.getPixelAt (10, 500), juce::Colour (0xFF9933FF).withAlpha (0.18f))),
               2);
    EXPECT_TRUE (containsColourNear (hovering, { 340, 484, 120, 22 }, juce::Colour (0xFFCC55FF), 10));

    // The zone lies under the child widgets: the pad is drawn over it unchanged.
    EXPECT_TRUE (editortest::sameArea (before, hovering, { 500, 150, 200, 100 }));

    editor->fileDragExit (files);
    EXPECT_FALSE (access->isFileDragOver());
    EXPECT_TRUE (editortest::sameArea (before, editortest::snapshot (*editor), before.getBounds()));

    editor->showLoadError = [] (const juce::String&, const juce::String&) {};
    editor->fileDragEnter (files, 100, 100);
    editor->filesDropped (files, 100, 100);
    EXPECT_FALSE (access->isFileDragOver());

    // The file is tried in the background, with the zone up until the answer is in.
    for (int i = 0; i < 500 && processor.getLoadingSampleFile() != juce::File(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Pumping let the displays' timers run, so only the zone's own pixels are compared: the bare
    // background again, and no caption.
    EXPECT_EQ (processor.getLoadingSampleFile(), juce::File());
    const auto afterLoad = editortest::snapshot (*editor);
    EXPECT_LE (colourDistance (afterLoad.getPixelAt (10, 500), before.getPixelAt (10, 500)), 2);
    EXPECT_FALSE (containsColourNear (afterLoad, { 340, 484, 120, 22 }, juce::Colour (0xFFCC55FF), 10));
}

TEST_F (EditorFixture, ModeTagNamesTheTruncatedModeSlot)
{
    // The tag lies under the pad; without the pad the surface shows.
    access->pad().setVisible (false);

    const auto tagArea = [this] (float modeSlot)
    {
        processor.setSlotValue (vexatone::Slot::mode, modeSlot);
        const auto image = editortest::snapshot (*editor);
        return image.getClippedImage ({ 690, 158, 70, 18 }).createCopy();
    };

    const auto stutter = tagArea (0.0f);
    const auto stretcher = tagArea (4.0f);
    const auto scatter = tagArea (5.0f);
    const auto sameAsStretcher = tagArea (4.9f);
    const auto sameAsScatter = tagArea (7.0f);
    const auto negative = tagArea (-1.0f);
    const juce::Rectangle<int> all (0, 0, 70, 18);

    EXPECT_TRUE (editortest::sameArea (stretcher, sameAsStretcher, all));
    EXPECT_TRUE (editortest::sameArea (scatter, sameAsScatter, all));
    EXPECT_TRUE (editortest::sameArea (scatter, negative, all));
    EXPECT_FALSE (editortest::sameArea (stutter, scatter, all));
    EXPECT_FALSE (editortest::sameArea (stretcher, scatter, all));

    // The pink dot beside the tag.
    EXPECT_GT (stutter.getPixelAt (59, 8).getRed(), 0xA0);
}

TEST_F (EditorFixture, AboutCardDimsTheEditorAndShowsTheCard)
{
    const auto closed = editortest::snapshot (*editor);
    editor->mouseDown (editortest::mouseAt (*editor, 725, 23));
    ASSERT_TRUE (access->about().isVisible());

    const auto open = editortest::snapshot (*editor);
    editortest::savePng (open, "editor-about");

    // 0x99 black over everything outside the card.
    EXPECT_LE (colourDistance (open.getPixelAt (10, 500), over (closed.getPixelAt (10, 500), juce::Colour (0x99000000))), 2);

    // Card body, header band, title runs, violet outline: the card is 360 x 280 at (220, 415),
    // the middle of the window with the pattern strip.
    EXPECT_LE (colourDistance (open.getPixelAt (400, 660), over (over (closed.getPixelAt (400, 660), juce::Colour (0x99000000)), juce::Colour (0xFF18122E))), 2);
    EXPECT_LE (colourDistance (open.getPixelAt (560, 450), juce::Colour (0xFF13082A)), 2);
    EXPECT_TRUE (containsColourNear (open, { 236, 425, 60, 28 }, juce::Colour (0xFFCC44FF), 12));
    EXPECT_TRUE (containsColourNear (open, { 280, 425, 100, 28 }, juce::Colour (0xFFFF2299), 12));
    EXPECT_GT (open.getPixelAt (220, 560).getBlue(), open.getPixelAt (230, 560).getBlue() + 30);
}
