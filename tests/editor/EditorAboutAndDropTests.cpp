/*
 * Drives the editor with made-up mouse and file-drop events and checks what the user would see.
 * The first two tests open the about card through the question box, then check that it covers what
 * lies beneath and closes on a click. The last replaces the editor's error callback with a
 * recorder and runs the message loop until the background loader has answered.
 */
#include "tests/editor/EditorTestSupport.h"

namespace
{
using editortest::EditorFixture;
using editortest::mouseAt;
} // namespace

TEST_F (EditorFixture, QuestionBoxOpensTheAboutCardAtBothSizes)
{
    struct Case
    {
        int width, x, y;
        bool opens;
    };

    // At width 400 a pixel is two design units: (357, 7) maps to (714, 14), (368, 16) to (736, 32).
    const Case cases[] {
        { 800, 714, 13, true },
        { 800, 736, 33, true },
        { 800, 725, 23, true },
        { 800, 713, 20, false },
        { 800, 725, 34, false },
        { 800, 737, 20, false },
        { 800, 725, 12, false },
        { 400, 357, 7, true },
        { 400, 368, 16, true },
        { 400, 356, 10, false },
        { 400, 369, 10, false },
        { 400, 360, 6, false },
        { 400, 360, 17, false },
    };

    // The cases pin the box's edges to the unit: 714 to 736 across and 13 to 33 down, both ends
    // included. At width 400, x = 356 maps to 712 and y = 17 to 34, both just outside.
    for (const auto& c : cases)
    {
        editor->setSize (c.width, KorvaxEditor::heightForWidth (c.width));
        auto& about = access->about();
        // Hidden before each click, so a card left open by an earlier case can't pass for one
        // opened by this click.
        about.setVisible (false);

        editor->mouseDown (mouseAt (*editor, c.x, c.y));
        EXPECT_EQ (about.isVisible(), c.opens) << c.width << ": " << c.x << ", " << c.y;

        if (about.isVisible())
        {
            EXPECT_EQ (editor->getComponentAt (c.x, c.y), &about);
            about.mouseDown (mouseAt (about, 10, 10));
            EXPECT_FALSE (about.isVisible());
        }
    }
}

TEST_F (EditorFixture, AboutCardTakesClicksMeantForTheControlsUnderIt)
{
    auto& amount = access->knob ("AMOUNT");
    const auto valueBefore = amount.getValue();
    const juce::Point<int> onTheKnob (64, 232);

    // Shows that the point really hits the knob while the card is closed; without this the later
    // checks on the same point would prove little.
    EXPECT_EQ (editor->getComponentAt (onTheKnob), &amount);

    editor->mouseDown (mouseAt (*editor, 725, 23));
    auto* target = editor->getComponentAt (onTheKnob);
    EXPECT_EQ (target, &access->about());

    target->mouseDown (mouseAt (*target, onTheKnob.x, onTheKnob.y));
    EXPECT_FALSE (access->about().isVisible());
    EXPECT_EQ (amount.getValue(), valueBefore);
    EXPECT_EQ (editor->getComponentAt (onTheKnob), &amount);
}

TEST_F (EditorFixture, FailedDropsShowTheLoaderTextUnderLoadError)
{
    std::vector<std::pair<juce::String, juce::String>> shown;
    editor->showLoadError = [&shown] (const juce::String& title, const juce::String& message)
    {
        shown.emplace_back (title, message);
    };

    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto notes = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a sound"));

    struct Case
    {
        juce::StringArray files;
        juce::String message;
    };

    // A folder that exists still counts as not found, because it is no file. That message carries
    // the full path, the format message only the file name.
    const Case cases[] {
        { { folder.getFullPathName() }, "File not found: " + folder.getFullPathName() },
        { { notes.getFullPathName() }, "Unsupported format: notes.txt" },
        // Only the first of several files is tried.
        { { notes.getFullPathName(), folder.getFullPathName() }, "Unsupported format: notes.txt" },
    };

    for (const auto& c : cases)
    {
        shown.clear();
        editor->fileDragEnter (c.files, 10, 10);
        editor->filesDropped (c.files, 10, 10);

        // The file is tried in the background; the answer arrives on the message thread.
        for (int i = 0; i < 500 && shown.empty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // The wait above ends at the first message or after about five seconds. These further 20
        // ms let a second message turn up, which the exact count below would catch.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (shown.size(), 1u) << c.message;
        EXPECT_EQ (shown[0].first, "Load error");
        EXPECT_EQ (shown[0].second, c.message);
        EXPECT_FALSE (access->isFileDragOver());
    }

    shown.clear();
    editor->filesDropped ({}, 10, 10);
    // Silence can only be judged after giving a background answer time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (shown.empty());
    // Dragging accepts any extension; an unsupported format is reported only after the drop.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/any/file.xyz" }));

    folder.deleteRecursively();
}
