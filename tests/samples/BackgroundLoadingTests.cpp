// Files dropped on the editor decode in the background: the host's window keeps running, the
// newest drop wins, and the texts are those of a load on the calling thread.

#include "SampleFiles.h"

#include "editor/KorvaxEditor.h"
#include "tests/common/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace sample_files;

namespace
{
using testing_support::pumpUntil;
/** Counts its ticks, as the editor's own timers would fire while the message thread is free. */
class TickCounter final : private juce::Timer
{
public:
    explicit TickCounter (int intervalMs) { startTimer (intervalMs); }
    ~TickCounter() override { stopTimer(); }

    int ticks = 0;

private:
    void timerCallback() override { ++ticks; }
};

/** Pixels of the drop text's amber in the row where the editor writes it. */
int amberPixelsInTextRow (KorvaxEditor& editor)
{
    const auto scale = (float) editor.getWidth() / (float) KorvaxEditor::designWidth;
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    int count = 0;

    for (auto y = (int) (481.0f * scale); y < (int) (509.0f * scale); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == 0xffcc55ffu)
                ++count;

    return count;
}

/** A minute and a half of stereo float at 48 kHz (35 MB): tens of milliseconds to decode at the
    least, far longer than the drop handler takes to return. */
constexpr int longFrames = 48000 * 90;

juce::File writeLongFile (const TemporaryFolder& folder)
{
    const auto file = folder.file ("long.wav");
    EXPECT_TRUE (writeFloatWav (file, constantChannels ({ 0.125f, -0.125f }, longFrames), 48000.0));
    return file;
}
} // namespace

TEST (BackgroundLoading, ALongDropLeavesTheMessageThreadFree)
{
    TemporaryFolder folder;
    const auto longFile = writeLongFile (folder);

    auto processor = std::make_unique<KorvaxProcessor>();
    std::unique_ptr<KorvaxEditor> editor (dynamic_cast<KorvaxEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    std::vector<juce::String> shown;
    editor->showLoadError = [&shown] (const juce::String&, const juce::String& message)
    { shown.push_back (message); };

    TickCounter timer (2);
    editor->fileDragEnter ({ longFile.getFullPathName() }, 10, 10);
    editor->filesDropped ({ longFile.getFullPathName() }, 10, 10);

    // The drop handler returned before the file was in, and the message thread goes on running
    // timers while the file decodes.
    EXPECT_EQ (processor->getLoadingSampleFile(), longFile);
    EXPECT_FALSE (processor->getSampleLoop().isLoaded());
    ASSERT_TRUE (pumpUntil ([&]
                            { return timer.ticks >= 3 || processor->getLoadingSampleFile() == juce::File(); },
                            60000));
    RecordProperty ("ticksBeforeTheLoadEnded", timer.ticks);
    ASSERT_EQ (processor->getLoadingSampleFile(), longFile) << "the message thread was held while the file decoded";

    // Meanwhile the editor says so, in amber across the middle, where the drop text goes.
    const auto amberWhileLoading = amberPixelsInTextRow (*editor);

    ASSERT_TRUE (pumpUntil ([&]
                            { return processor->getLoadingSampleFile() == juce::File(); },
                            60000));
    EXPECT_TRUE (processor->getSampleLoop().isLoaded());
    EXPECT_EQ (processor->getSampleLoop().getNumFrames(), longFrames);
    EXPECT_EQ (processor->getSampleLoop().getBuffer().getSample (1, longFrames - 1), -0.125f);
    EXPECT_TRUE (shown.empty());
    EXPECT_GT (amberWhileLoading, amberPixelsInTextRow (*editor) + 50) << "no loading text";

    processor->editorBeingDeleted (editor.get());
    editor.reset();
}

TEST (BackgroundLoading, OnlyTheNewestOfSeveralDropsIsHandedOverAndReported)
{
    TemporaryFolder folder;
    const auto longFile = writeLongFile (folder);
    const auto shortFile = folder.file ("short.wav");
    ASSERT_TRUE (writeFloatWav (shortFile, constantChannels ({ 0.5f }, 300), 44100.0));

    struct Case
    {
        const char* name;
        juce::File last;
        juce::String expectedText;
        int expectedFrames; // of the sample in place afterwards; 0 for none
    };

    const Case cases[] {
        { "a short file after a long one", shortFile, "", 300 },
        { "a missing file after a long one", folder.file ("gone.wav"), "File not found: " + folder.file ("gone.wav").getFullPathName(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = std::make_unique<KorvaxProcessor>();
        std::vector<juce::String> firstTexts, lastTexts;

        processor->loadSampleFileInBackground (longFile, [&firstTexts] (const juce::String& text)
                                               { firstTexts.push_back (text); });
        processor->loadSampleFileInBackground (c.last, [&lastTexts] (const juce::String& text)
                                               { lastTexts.push_back (text); });
        EXPECT_EQ (processor->getLoadingSampleFile(), c.last);

        ASSERT_TRUE (pumpUntil ([&]
                                { return ! lastTexts.empty(); },
                                60000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // a late result of the first would land here

        EXPECT_TRUE (firstTexts.empty()) << "the replaced load was reported";
        ASSERT_EQ (lastTexts.size(), 1u);
        EXPECT_EQ (lastTexts[0], c.expectedText);
        EXPECT_EQ (processor->getSampleLoop().isLoaded(), c.expectedFrames > 0);
        EXPECT_EQ (processor->getSampleLoop().getNumFrames(), c.expectedFrames) << "the long file was handed over";
    }
}

TEST (BackgroundLoading, GivesTheTextsOfALoadOnTheCallingThread)
{
    TemporaryFolder folder;
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a sound"));
    const auto empty = folder.file ("empty.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (write (wav, empty, juce::AudioBuffer<float> (2, 0), 44100.0, 16));
    const auto good = folder.file ("good.wav");
    ASSERT_TRUE (writeFloatWav (good, constantChannels ({ 0.25f }, 64), 44100.0));

    for (const auto& file : { folder.get(), folder.file ("missing.wav"), juce::File(), notes, empty, good })
    {
        SCOPED_TRACE (file.getFullPathName());
        auto callingThread = std::make_unique<KorvaxProcessor>();
        auto background = std::make_unique<KorvaxProcessor>();
        std::vector<juce::String> texts;

        const auto expected = callingThread->loadSampleFile (file);
        background->loadSampleFileInBackground (file, [&texts] (const juce::String& text)
                                                { texts.push_back (text); });
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! texts.empty(); },
                                60000));

        EXPECT_EQ (texts[0], expected);
        EXPECT_EQ (background->getSampleLoop().getNumFrames(), callingThread->getSampleLoop().getNumFrames());
    }
}

TEST (BackgroundLoading, AProcessorDestroyedMidLoadLeavesNothingBehind)
{
    TemporaryFolder folder;
    const auto longFile = writeLongFile (folder);
    auto calls = std::make_shared<int> (0);

    for (const auto pumpFirstMs : { 0, 5 })
    {
        auto processor = std::make_unique<KorvaxProcessor>();
        processor->loadSampleFileInBackground (longFile, [calls] (const juce::String&)
                                               { ++*calls; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpFirstMs);
        processor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    EXPECT_EQ (*calls, 0);
}
