#include "common/ClosedPort.h"
#include "common/ComponentTesting.h"
#include "common/LoopbackServer.h"

#include "editor/AssistantPanel.h"
#include "editor/EditorWindowSize.h"
#include "editor/HeaderButton.h"
#include "editor/KorvaxEditor.h"
#include "engine/KorvaxProcessor.h"
#include "services/AssistantSettings.h"
#include "services/AssistantSettingsFile.h"
#include "services/KeyProtection.h"
#include "tests/common/MessagePump.h"
#include "widgets/RotaryKnob.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include <sys/stat.h>

namespace
{
using testing_support::pumpFor;
using testing_support::pumpUntil;
using Ids = AssistantPanel::Ids;

juce::String ollamaReply (const juce::String& modelText)
{
    return "{\"model\": \"gemma4:31b\", \"response\": " + juce::JSON::toString (modelText) + ", \"done\": true}";
}

/** A key press as the keyboard delivers it to the focused component. */
void press (juce::Component& target, const juce::KeyPress& key)
{
    target.keyPressed (key);
    pumpFor (20); // Return and Escape reach a text field's callbacks as messages
}

void type (juce::TextEditor& field, const juce::String& text)
{
    for (auto c : text)
        field.keyPressed (juce::KeyPress ((int) c, {}, c));
}

/** Every text a component shows or tells assistive technology, for it and its children. */
void collectTexts (juce::Component& component, juce::StringArray& texts)
{
    texts.add (component.getTitle());
    texts.add (component.getDescription());
    texts.add (component.getHelpText());
    texts.add (component.getName());

    if (auto* tooltipClient = dynamic_cast<juce::TooltipClient*> (&component))
        texts.add (tooltipClient->getTooltip());

    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());

    if (auto* button = dynamic_cast<juce::Button*> (&component))
        texts.add (button->getButtonText());

    if (auto* field = dynamic_cast<juce::TextEditor*> (&component))
        texts.add (field->getText());

    // Only while the window is on a screen: JUCE gives out no handler before that.
    if (auto* handler = component.getAccessibilityHandler())
    {
        texts.add (handler->getTitle());
        texts.add (handler->getDescription());
        texts.add (handler->getHelp());

        if (auto* value = handler->getValueInterface())
            texts.add (value->getCurrentValueAsString());

        if (auto* text = handler->getTextInterface())
            texts.add (text->getText ({ 0, text->getTotalNumCharacters() }));
    }

    for (auto* child : component.getChildren())
        collectTexts (*child, texts);
}

/** A processor with its editor, opened and closed as a host does, and the loopback server as
    the assistant's services. */
class AssistantPanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssistantSettingsFile::getFile().deleteFile();

        // Every editor opens at the design's size, whatever an earlier test resized.
        vexatone::editorWindowSize::getFile().deleteFile();
        processor = std::make_unique<KorvaxProcessor>();
        pointAt (server.getAddress(), 5000);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        AssistantSettingsFile::getFile().deleteFile();
    }

    void pointAt (const juce::String& address, int timeoutMs)
    {
        auto settings = processor->getAssistantSettings();
        settings.geminiHost = address;
        settings.ollamaAddress = address;
        settings.connectionTimeoutMs = timeoutMs;
        processor->setAssistantSettings (settings);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<KorvaxEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
    }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    HeaderButton& askButton()
    {
        for (auto* child : testing_support::descendantsOf (*editor))
            if (auto* button = dynamic_cast<HeaderButton*> (child); button != nullptr && button->getButtonText() == "ASK")
                return *button;

        throw std::runtime_error ("no ASK button");
    }

    AssistantPanel& panel()
    {
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<AssistantPanel*> (child))
                return *found;

        throw std::runtime_error ("no assistant panel");
    }

    template <typename Part>
    Part& part (const char* id)
    {
        auto* found = dynamic_cast<Part*> (panel().findChildWithID (id));

        if (found == nullptr)
            throw std::runtime_error (std::string ("no part ") + id);

        return *found;
    }

    juce::TextEditor& field (const char* id) { return part<juce::TextEditor> (id); }
    juce::Button& button (const char* id) { return part<juce::Button> (id); }
    juce::String status() { return part<juce::Label> (Ids::status).getText(); }
    juce::String result() { return field (Ids::result).getText(); }

    RotaryKnob& knob (const juce::String& caption)
    {
        for (auto* child : testing_support::descendantsOf (*editor))
            if (auto* k = dynamic_cast<RotaryKnob*> (child); k != nullptr && k->label == caption)
                return *k;

        throw std::runtime_error ("no knob " + caption.toStdString());
    }

    juce::String labelText (const juce::String& prefix)
    {
        for (auto* child : testing_support::descendantsOf (*editor))
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith (prefix))
                return label->getText();

        return {};
    }

    /** Clicks a button the way JUCE does (the click arrives as a message) and lets it arrive. */
    static void click (juce::Button& target)
    {
        target.triggerClick();
        pumpFor (20);
    }

    /** ASK, the description typed, then Return. */
    void askFor (const juce::String& description)
    {
        click (askButton());
        ASSERT_TRUE (panel().isVisible());
        auto& descriptionField = field (Ids::description);
        descriptionField.clear();
        type (descriptionField, description);
        press (descriptionField, juce::KeyPress (juce::KeyPress::returnKey));
    }

    bool waitUntilIdle (int timeoutMs = 15000)
    {
        return pumpUntil ([this]
                          { return ! panel().isBusy(); },
                          timeoutMs);
    }

    LoopbackServer server;
    std::unique_ptr<KorvaxProcessor> processor;
    std::unique_ptr<KorvaxEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (AssistantPanelFixture, AskButtonSitsInTheHeaderScaledLikeEverythingElse)
{
    for (const auto width : { 800, 400, 1600 })
    {
        editor->setSize (width, KorvaxEditor::heightForWidth (width));
        EXPECT_EQ (askButton().getBounds(), juce::Rectangle<int> (604, 16, 92, 24)) << width;
        // Drawn through the window's one scale, as every control is.
        const auto scale = juce::AffineTransform::scale ((float) width / 800.0f);
        EXPECT_EQ (editor->getLocalArea (&askButton(), askButton().getLocalBounds()), askButton().getBounds().transformedBy (scale)) << width;
    }

    // The card is made at the first ASK, at any size, and covers the design area from then on.
    EXPECT_THROW (panel(), std::runtime_error);
    click (askButton());

    for (const auto width : { 1600, 800, 400 })
    {
        editor->setSize (width, KorvaxEditor::heightForWidth (width));
        EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 800, KorvaxEditor::designHeight)) << width;
        EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale ((float) width / 800.0f)) << width;
    }

    // Opened, it lies above every control, the header's and the pattern strip's too.
    const auto& children = editor->getChildren();

    for (auto* child : children)
        if (child != &panel() && child->isVisible() && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
        {
            EXPECT_LT (children.indexOf (child), children.indexOf (&panel())) << child->getTitle();
        }

    // A click at the button's place in the window reaches it at every size.
    panel().close();
    editor->setSize (400, 555);
    EXPECT_EQ (editor->getComponentAt (325, 14), &askButton());
}

TEST_F (AssistantPanelFixture, AskButtonChangesOnlyItsOwnPixels)
{
    const auto withButton = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    askButton().setVisible (false);
    const auto without = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    askButton().setVisible (true);

    const juce::Rectangle<int> buttonArea (604, 16, 92, 24);
    int changedOutside = 0;

    for (int y = 0; y < withButton.getHeight(); ++y)
        for (int x = 0; x < withButton.getWidth(); ++x)
            if (! buttonArea.contains (x, y) && withButton.getPixelAt (x, y) != without.getPixelAt (x, y))
                ++changedOutside;

    EXPECT_EQ (changedOutside, 0);

    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    };

    // The face: the header's violet at 0.25 over the header bar, as on the "?" box.
    const juce::Colour violet (HeaderButton::accent);

    for (const auto& point : { juce::Point<int> (609, 21), juce::Point<int> (690, 35), juce::Point<int> (620, 34) })
    {
        const auto expected = without.getPixelAt (point.x, point.y).overlaidWith (violet.withAlpha (0.25f));
        EXPECT_LE (distance (withButton.getPixelAt (point.x, point.y), expected), 3) << point.toString();
    }

    // The edge, and the word in the header's text colour in the middle.
    EXPECT_GT (distance (withButton.getPixelAt (650, 16), without.getPixelAt (650, 16)), 20);

    int textPixels = 0;

    for (int y = 20; y < 36; ++y)
        for (int x = 630; x < 670; ++x)
            if (distance (withButton.getPixelAt (x, y), juce::Colour (HeaderButton::textColour)) <= 40)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
}

TEST_F (AssistantPanelFixture, ReturnSendsTheDescriptionAndTheKnobsShowTheReply)
{
    const juce::String modelText = "Dark and falling: {\"glitchAmount\": 0.8, \"pitchShift\": -5}";
    server.setReply (200, ollamaReply (modelText));

    askFor ("dark stutter with falling pitch");

    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (result(), modelText);
    EXPECT_EQ (status(), "Ollama at " + server.getAddress() + ", model gemma4:31b");
    EXPECT_TRUE (button (Ids::send).isEnabled());
    EXPECT_FALSE (button (Ids::cancel).isEnabled());

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto body = juce::JSON::parse (requests[0].body);
    EXPECT_EQ (body["model"].toString(), "gemma4:31b");
    EXPECT_TRUE (body["prompt"].toString().contains ("'dark stutter with falling pitch'"));

    // The editor's own timer carries the new values onto the knobs and their readouts.
    pumpFor (100);
    EXPECT_FLOAT_EQ (knob ("AMOUNT").getValue(), 0.8f);
    EXPECT_FLOAT_EQ (knob ("PITCH").getValue(), -5.0f);
    EXPECT_EQ (labelText ("Intensity: "), "Intensity: 80%");
    EXPECT_EQ (labelText ("Pitch: "), "Pitch: -5.0 st");

    // SEND does what Return does.
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.3}"));
    click (button (Ids::send));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (server.getRequests().size(), 2u);
    pumpFor (100);
    EXPECT_FLOAT_EQ (knob ("AMOUNT").getValue(), 0.3f);
}

TEST_F (AssistantPanelFixture, AnAnswerWithoutSettingsSaysSoAndChangesNothing)
{
    const juce::String modelText = "I only talk about the weather.";
    server.setReply (200, ollamaReply (modelText));
    const auto amountBefore = processor->getSlotValue (0);

    askFor ("dark stutter");

    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (result(), modelText + "\n\n" + AssistantPanel::noSettingsText);
    EXPECT_EQ (field (Ids::result).findColour (juce::TextEditor::textColourId), juce::Colour (0xFFFF77AA));
    EXPECT_EQ (processor->getSlotValue (0), amountBefore);
}

TEST_F (AssistantPanelFixture, EmptyDescriptionSendsNothing)
{
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.8}"));
    askFor ("   ");
    EXPECT_FALSE (panel().isBusy());
    pumpFor (100);
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (AssistantPanelFixture, NoServerShowsTheServicesErrorTextAndWhy)
{
    const ClosedPort closedPort;
    const auto closed = closedPort.getAddress();
    pointAt (closed, 5000);
    const auto why = "could not connect to " + closed.fromFirstOccurrenceOf ("//", false, false) + ": Connection refused";

    struct Case
    {
        const char* key;
        const char* statusText;
        const char* errorText;
    };

    for (const auto& c : { Case { "", "Ollama at", "Ollama error: " }, Case { "a-key", "Gemini", "Gemini error: " } })
    {
        SCOPED_TRACE (c.errorText);
        processor->setApiKey (c.key);
        const auto amountBefore = processor->getSlotValue (0);

        askFor ("anything");
        ASSERT_TRUE (waitUntilIdle());

        EXPECT_EQ (result(), c.errorText + why);
        EXPECT_TRUE (status().startsWith (c.statusText)) << status();
        EXPECT_EQ (field (Ids::result).findColour (juce::TextEditor::textColourId), juce::Colour (0xFFFF77AA));
        EXPECT_EQ (processor->getSlotValue (0), amountBefore);
    }
}

TEST_F (AssistantPanelFixture, CancelStopsTheRequestAndChangesNothing)
{
    pointAt (server.getAddress(), 60000);
    server.setNeverAnswer();
    const auto amountBefore = processor->getSlotValue (0);

    askFor ("anything");
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getRequests().size() == 1; },
                            10000));

    // Busy: the status names the service being asked, dots move, only CANCEL works.
    EXPECT_TRUE (panel().isBusy());
    EXPECT_EQ (status(), "Asking Ollama at " + server.getAddress() + ", model gemma4:31b");
    EXPECT_FALSE (button (Ids::send).isEnabled());
    EXPECT_TRUE (button (Ids::cancel).isEnabled());
    const auto litDot = [this]
    {
        // The three dots' centres on the card (372 + 2 + 9 i + 2, 118), at origin (140, 353) in
        // the middle of the editor with its pattern strip.
        const auto image = panel().createComponentSnapshot (panel().getLocalBounds());
        int brightest = 0;

        for (int i = 1; i < 3; ++i)
            if (image.getPixelAt (516 + 9 * i, 471).getBrightness() > image.getPixelAt (516 + 9 * brightest, 471).getBrightness())
                brightest = i;

        return brightest;
    };

    std::set<int> litDots;

    for (int i = 0; i < 10; ++i)
    {
        litDots.insert (litDot());
        pumpFor (60);
    }

    EXPECT_GE (litDots.size(), 2u) << "the busy dots did not move";

    // SEND does nothing meanwhile.
    press (field (Ids::description), juce::KeyPress (juce::KeyPress::returnKey));
    pumpFor (100);
    EXPECT_EQ (server.getRequests().size(), 1u);

    click (button (Ids::cancel));
    EXPECT_FALSE (panel().isBusy());
    EXPECT_EQ (result(), AssistantPanel::cancelledText);
    EXPECT_TRUE (button (Ids::send).isEnabled());

    // The worker is free again at once: the next request is answered, not queued behind a
    // connection that waits for its time-out.
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.6}"));
    pumpFor (200);
    EXPECT_EQ (result(), AssistantPanel::cancelledText);
    EXPECT_EQ (processor->getSlotValue (0), amountBefore);

    const auto started = juce::Time::getMillisecondCounter();
    click (button (Ids::send));
    ASSERT_TRUE (waitUntilIdle (10000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
    EXPECT_EQ (result(), "{\"glitchAmount\": 0.6}");
    EXPECT_FLOAT_EQ (processor->getSlotValue (0), 0.6f);
}

TEST_F (AssistantPanelFixture, CancelDropsQueuedRequestsAndStepsAlreadyPosted)
{
    auto numCallbacks = std::make_shared<int> (0);
    const auto count = [numCallbacks] (const juce::String&)
    { ++*numCallbacks; };

    // Queued behind one that never answers: none of them runs.
    server.setNeverAnswer();
    pointAt (server.getAddress(), 60000);

    for (int i = 0; i < 3; ++i)
        processor->askAssistant ("request " + juce::String (i), count);

    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getRequests().size() == 1; },
                            10000));
    processor->cancelAssistant();
    pumpFor (300);
    EXPECT_EQ (*numCallbacks, 0);
    EXPECT_EQ (server.getRequests().size(), 1u);

    // Answered, with its steps waiting in the message queue when the cancel comes.
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.9}"));
    const auto amountBefore = processor->getSlotValue (0);
    processor->askAssistant ("answered", count);

    // Without pumping, so that the steps wait in the queue.
    for (int i = 0; i < 1000 && server.getRequests().size() < 2; ++i)
        juce::Thread::sleep (10);

    ASSERT_EQ (server.getRequests().size(), 2u);
    juce::Thread::sleep (300); // the reply arrives and both steps are posted
    processor->cancelAssistant();
    pumpFor (300);
    EXPECT_EQ (*numCallbacks, 0);
    EXPECT_EQ (processor->getSlotValue (0), amountBefore);

    // Later requests run as usual.
    processor->askAssistant ("after", count);
    ASSERT_TRUE (pumpUntil ([numCallbacks]
                            { return *numCallbacks == 1; },
                            10000));
    EXPECT_FLOAT_EQ (processor->getSlotValue (0), 0.9f);
}

TEST_F (AssistantPanelFixture, EscapeHidesThePanelAndTheRequestGoesOn)
{
    const juce::String modelText = "{\"pitchShift\": 7}";
    server.setReply (200, ollamaReply (modelText));

    askFor ("bright");
    press (field (Ids::description), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel().isVisible());

    // The values arrive with the panel hidden; the text waits for it.
    ASSERT_TRUE (pumpUntil ([this]
                            { return knob ("PITCH").getValue() == 7.0f; },
                            15000));
    click (askButton());
    EXPECT_TRUE (panel().isVisible());
    EXPECT_FALSE (panel().isBusy());
    EXPECT_EQ (result(), modelText);

    // Escape from the card itself, CLOSE, and a click beside the card hide it too; a click on
    // the card does not.
    press (panel(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel().isVisible());

    click (askButton());
    click (button (Ids::close));
    EXPECT_FALSE (panel().isVisible());

    click (askButton());
    const auto now = juce::Time::getCurrentTime();
    const auto clickAt = [&] (int x, int y)
    {
        const juce::Point<float> position ((float) x, (float) y);
        // clang-format off
        panel().mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &panel(), &panel(), now, position, now, 1, false });
        // clang-format on
    };
    clickAt (400, 495);
    EXPECT_TRUE (panel().isVisible());
    clickAt (20, 20);
    EXPECT_FALSE (panel().isVisible());
}

TEST_F (AssistantPanelFixture, ClosingTheWindowOrTheProcessorMidRequestIsSafe)
{
    // The window closes while the reply is on its way: the values still reach the processor.
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.7}"));
    askFor ("anything");
    closeEditor();
    ASSERT_TRUE (pumpUntil ([this]
                            { return processor->getSlotValue (0) == 0.7f; },
                            15000));

    // The window, then the processor, go while the server keeps the request waiting.
    openEditor();
    server.setNeverAnswer();
    pointAt (server.getAddress(), 60000);
    askFor ("anything");
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getRequests().size() == 2; },
                            10000));
    closeEditor();

    const auto started = juce::Time::getMillisecondCounter();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 20000u);
    pumpFor (200);
}

//==============================================================================
TEST_F (AssistantPanelFixture, ServiceSettingsAreKeptPerUserAndNotInTheState)
{
    click (askButton());
    EXPECT_EQ (field (Ids::address).getText(), server.getAddress());
    EXPECT_EQ (field (Ids::model).getText(), "gemma4:31b");

    // An unusable address is refused with a reason, and nothing is kept.
    auto& address = field (Ids::address);
    address.clear();
    type (address, "localhost:11434");
    press (address, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (result().contains ("http://")) << result();
    EXPECT_FALSE (AssistantSettingsFile::getFile().exists());
    EXPECT_EQ (processor->getAssistantSettings().ollamaAddress, server.getAddress());

    // Usable ones are tidied, kept, and named in the status line.
    const ClosedPort otherPort;
    const auto otherAddress = otherPort.getAddress();
    address.clear();
    type (address, " " + otherAddress + "/ ");
    press (address, juce::KeyPress (juce::KeyPress::returnKey));
    auto& model = field (Ids::model);
    model.clear();
    type (model, " llama3:8b ");
    press (model, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_EQ (address.getText(), otherAddress);
    EXPECT_EQ (model.getText(), "llama3:8b");
    EXPECT_EQ (status(), "Ollama at " + otherAddress + ", model llama3:8b");
    EXPECT_EQ (processor->getAssistantSettings().ollamaAddress, otherAddress);
    EXPECT_EQ (processor->getAssistantSettings().ollamaModel, "llama3:8b");
    EXPECT_TRUE (AssistantSettingsFile::getFile().existsAsFile());

    // Not in the state: the blob is the same as before they changed.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    EXPECT_FALSE (blob.toString().contains ("llama3"));
    EXPECT_FALSE (blob.toString().contains (otherAddress));

    // A new instance reads them back when its panel opens.
    closeEditor();
    processor = std::make_unique<KorvaxProcessor>();
    EXPECT_EQ (processor->getAssistantSettings().ollamaModel, "gemma4:31b");
    openEditor();
    click (askButton());
    EXPECT_EQ (field (Ids::address).getText(), otherAddress);
    EXPECT_EQ (field (Ids::model).getText(), "llama3:8b");
    EXPECT_EQ (processor->getAssistantSettings().ollamaAddress, otherAddress);
    EXPECT_EQ (processor->getAssistantSettings().ollamaModel, "llama3:8b");

    // Emptied fields go back to the defaults.
    field (Ids::address).clear();
    field (Ids::model).clear();
    press (field (Ids::model), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (status(), "Ollama at http://127.0.0.1:11434, model gemma4:31b");
}

TEST (AssistantSettingsFile, ReadsOnlyUsableValues)
{
    struct Row
    {
        const char* name;
        juce::String content;
        const char* address;
        const char* model;
    };

    const Row rows[] {
        { "both", "ollamaAddress=http://10.0.0.2:11434/\nollamaModel= qwen2.5:7b \n", "http://10.0.0.2:11434", "qwen2.5:7b" },
        { "CRLF lines, unknown names", "x=1\r\nollamaModel=phi3\r\n", "http://127.0.0.1:11434", "phi3" },
        { "no scheme", "ollamaAddress=localhost:11434\n", "http://127.0.0.1:11434", "gemma4:31b" },
        { "a query", "ollamaAddress=http://h:1/?x=1\n", "http://127.0.0.1:11434", "gemma4:31b" },
        { "scheme alone", "ollamaAddress=https://\n", "http://127.0.0.1:11434", "gemma4:31b" },
        { "empty model", "ollamaModel=\n", "http://127.0.0.1:11434", "gemma4:31b" },
        { "model with a tab", "ollamaModel=a\tb\n", "http://127.0.0.1:11434", "gemma4:31b" },
        { "too large", "ollamaModel=phi3\n" + juce::String::repeatedString ("#", 20000), "http://127.0.0.1:11434", "gemma4:31b" },
        { "not text", juce::String::repeatedString ("\x01\x02", 100), "http://127.0.0.1:11434", "gemma4:31b" },
    };

    const auto file = AssistantSettingsFile::getFile();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (row.content));

        AssistantSettings settings;
        AssistantSettingsFile::load (settings);
        EXPECT_EQ (settings.ollamaAddress, row.address);
        EXPECT_EQ (settings.ollamaModel, row.model);
    }

    // Saved and read back; the Gemini host and the time limit are not the file's.
    AssistantSettings saved;
    saved.ollamaAddress = "https://models.example:8443";
    saved.ollamaModel = "mistral:7b";
    saved.geminiHost = "http://127.0.0.1:1";
    saved.connectionTimeoutMs = 5;
    EXPECT_EQ (AssistantSettingsFile::save (saved), "");

    AssistantSettings loaded;
    AssistantSettingsFile::load (loaded);
    EXPECT_EQ (loaded.ollamaAddress, saved.ollamaAddress);
    EXPECT_EQ (loaded.ollamaModel, saved.ollamaModel);
    EXPECT_EQ (loaded.geminiHost, AssistantSettings().geminiHost);
    EXPECT_EQ (loaded.connectionTimeoutMs, AssistantSettings().connectionTimeoutMs);

    file.deleteFile();
}

TEST (AssistantSettingsFile, MakesItsFolderForItsOwnerOnly)
{
    const auto folder = KeyProtection::getSecretFolder();
    const auto file = AssistantSettingsFile::getFile();
    file.deleteFile();
    folder.deleteRecursively();

    EXPECT_EQ (AssistantSettingsFile::save (AssistantSettings()), "");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), folder);

    struct stat info
    {
    };
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    file.deleteFile();
}

//==============================================================================
TEST_F (AssistantPanelFixture, TheKeyIsSetAndClearedButNeverShown)
{
    const juce::String key = "AIzaSy-panel-test-key-8472";
    click (askButton());

    EXPECT_TRUE (field (Ids::key).isVisible());
    EXPECT_FALSE (part<juce::Label> (Ids::keySet).isVisible());
    EXPECT_TRUE (status().startsWith ("Ollama at "));

    // Masked while typed; a pasted key's surrounding space is dropped.
    auto& keyField = field (Ids::key);
    type (keyField, " " + key + " ");
    EXPECT_NE (keyField.getPasswordCharacter(), 0);
    press (keyField, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_EQ (processor->getApiKey(), key);
    EXPECT_EQ (status(), "Gemini");
    EXPECT_FALSE (keyField.isVisible());
    EXPECT_TRUE (part<juce::Label> (Ids::keySet).isVisible());
    EXPECT_EQ (part<juce::Label> (Ids::keySet).getText(), "key set");
    EXPECT_TRUE (button (Ids::clearKey).isVisible());

    // No component of the window holds the key, or any long piece of it.
    juce::StringArray texts;
    collectTexts (*editor, texts);

    for (const auto& shown : texts)
        EXPECT_FALSE (shown.contains (key.substring (4, 16))) << shown;

    // Kept protected in the state, as before.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (KeyProtection::isProtectedForm (xml->getStringAttribute ("apiKey")));
    EXPECT_FALSE (blob.toString().contains (key));

    // A key restored with the state shows the same way when the panel opens.
    closeEditor();
    processor = std::make_unique<KorvaxProcessor>();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    openEditor();
    click (askButton());
    EXPECT_TRUE (part<juce::Label> (Ids::keySet).isVisible());
    EXPECT_EQ (status(), "Gemini");

    click (button (Ids::clearKey));
    EXPECT_EQ (processor->getApiKey(), "");
    EXPECT_TRUE (field (Ids::key).isVisible());
    EXPECT_TRUE (status().startsWith ("Ollama at "));

    // A blank entry sets nothing.
    type (field (Ids::key), "   ");
    click (button (Ids::setKey));
    EXPECT_EQ (processor->getApiKey(), "");
    EXPECT_EQ (field (Ids::key).getText(), "");

    // A key typed but not set is gone when the card closes.
    type (field (Ids::key), key);
    press (field (Ids::key), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (field (Ids::key).getText(), "");
    EXPECT_EQ (processor->getApiKey(), "");
}
