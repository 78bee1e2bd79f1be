// The editor inside the built VST3 and LV2, in a window of JUCE's own hosts on an X display,
// takes clicks and keys as a person gives them: a click on ASK opens the assistant's card, the
// typed description reaches its text field, and Return sends it (the stand-in server receives the
// text, and its reply moves the hosted instance's AMOUNT). In the LV2, JUCE's host now and then
// takes the X focus back into a window of its own as the field takes it; the LV2 client then
// takes it again, so the keys still arrive. Clicks and keys pressed with xdotool go through the
// X server, so they take the route a real mouse's and keyboard's do.
// Needs a display: ctest runs these under Xvfb (HostedEditor.TakesKeysUnderXvfb); without one
// they are skipped.

#include "common/LoopbackServer.h"
#include "common/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

using testing_support::BuiltFormat;

namespace
{
/** HOME in a private folder while it lives, so the plug-in's per-user assistant settings are the
    test's own, naming the stand-in server. */
class PrivateHome
{
public:
    explicit PrivateHome (const juce::String& ollamaAddress)
    {
        const auto* home = std::getenv ("HOME");
        previous = home != nullptr ? home : "";
        folder = juce::File::createTempFile ("vexatone-keys-home");
        folder.getChildFile (".config/Vexatone").createDirectory();
        folder.getChildFile (".config/Vexatone").setExecutePermission (true);
        folder.getChildFile (".config/Vexatone/assistant.settings")
            .replaceWithText ("ollamaAddress=" + ollamaAddress + "\nollamaModel=gemma4:31b\n");
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

private:
    juce::String previous;
    juce::File folder;
};

/** JUCE installs its lenient X error handlers only in a JUCE application; a test program, like
    any host that is not one, must have its own, or Xlib's default ends the process at the
    first error (JUCE asks a bare display, with no window manager, for a WM_STATE it never
    interned). Xlib is the one JUCE loaded. */
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*)
                        { return 0; });
}

/** Runs xdotool with these arguments while pumping the message loop, so the plug-in's editor
    handles the events as they come. */
bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command ("xdotool");
    command.addArray (arguments);

    if (! process.start (command, 0))
        return false;

    testing_support::pumpUntil ([&process]
                                { return ! process.isRunning(); },
                                20000);
    return process.getExitCode() == 0;
}

/** One pixel of the screen as the X server shows it. */
juce::Colour screenPixel (juce::Point<int> where)
{
    const auto file = juce::File::createTempFile (".png");
    juce::ChildProcess import;
    juce::Colour colour;

    if (import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0))
    {
        testing_support::pumpUntil ([&import]
                                    { return ! import.isRunning(); },
                                    10000);
        const auto image = juce::ImageFileFormat::loadFrom (file);

        if (image.isValid())
            colour = image.getPixelAt (where.x, where.y);
    }

    file.deleteFile();
    return colour;
}

class HostedEditorKeys : public ::testing::TestWithParam<BuiltFormat>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display: ctest runs these under Xvfb as HostedEditor.TakesKeysUnderXvfb";

        if (! juce::File ("/usr/bin/xdotool").existsAsFile())
            GTEST_SKIP() << "needs xdotool (Debian package xdotool; scripts/setup.sh installs it)";

        ignoreXErrors();
    }
};

TEST_P (HostedEditorKeys, ClickOnAskOpensTheCardAndTypedTextReachesItsField)
{
    LoopbackServer server;
    server.setReply (200, "{\"model\": \"gemma4:31b\", \"response\": \"{\\\"glitchAmount\\\": 0.85}\", \"done\": true}");
    PrivateHome home (server.getAddress());

    // The host's window: undecorated at the top left of the screen, so a design point is a
    // screen point. On the desktop before the plug-in loads, as a host's window is.
    juce::Component window;
    window.setOpaque (true);
    window.setBounds (0, 0, 800, 990);
    window.addToDesktop (0);
    window.setVisible (true);

    auto plugin = testing_support::loadBuiltPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    auto* amount = testing_support::findParameterNamed (*plugin, "Amount");
    ASSERT_NE (amount, nullptr);
    const auto amountBefore = amount->getValue();

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    // Until the window is mapped, painted and focused, as a user would see it before a click.
    testing_support::pumpFor (3000);

    // The editor may open scaled to fit the screen: design points scale with its width.
    ASSERT_GT (editor->getWidth(), 0);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto origin = window.getScreenPosition();
    const auto scale = (double) editor->getWidth() / 800.0;
    const auto onScreen = [origin, scale] (int designX, int designY)
    { return origin + juce::Point<int> (juce::roundToInt (designX * scale), juce::roundToInt (designY * scale)); };

    const juce::String description = "dark stutter with falling pitch";
    // ASK sits at (604, 16) in the header, 92 by 24; the card's body, 0x18122E, then covers
    // the editor's panels at (400, 620). JUCE's LV2 host now and then lets a first click go by
    // before the editor's window takes events, so a click that opened nothing is given again.
    const auto cardIsOpen = [&onScreen]
    {
        const auto pixel = screenPixel (onScreen (400, 620));
        return std::abs (pixel.getRed() - 0x18) + std::abs (pixel.getGreen() - 0x12) + std::abs (pixel.getBlue() - 0x2E) <= 12;
    };

    auto cardOpened = false;

    for (int click = 0; click < 3 && ! cardOpened; ++click)
    {
        const auto ask = onScreen (650, 28);
        EXPECT_TRUE (xdotool ({ "mousemove", juce::String (ask.x), juce::String (ask.y), "click", "1" }));
        testing_support::pumpFor (800);
        cardOpened = cardIsOpen();
    }

    EXPECT_TRUE (cardOpened) << "clicks on ASK did not open the assistant's card";

    if (cardOpened)
    {
        EXPECT_TRUE (xdotool ({ "type", "--delay", "20", description }));
        EXPECT_TRUE (xdotool ({ "key", "Return" }));

        const auto sent = testing_support::pumpUntil ([&server, &description]
                                                      {
                                                          for (const auto& request : server.getRequests())
                                                              if (request.body.contains (description))
                                                                  return true;
                                                          return false; },
                                                      15000);
        EXPECT_TRUE (sent) << "the typed description never reached the assistant's server ("
                           << server.getRequests().size() << " requests)";

        // Audio plays meanwhile, as in a host, and the change reaches the host's parameter.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto moved = testing_support::pumpUntil ([&]
                                                       {
                                                           buffer.clear();
                                                           plugin->processBlock (buffer, midi);
                                                           return amount->getValue() != amountBefore; },
                                                       10000);
        EXPECT_TRUE (moved) << "the reply did not move AMOUNT in the host";
        EXPECT_NEAR (amount->getValue(), 0.85f, 0.01f);
    }

    window.removeChildComponent (editor.get());
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    plugin->releaseResources();
    window.removeFromDesktop();
    testing_support::pumpFor (100);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedEditorKeys, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2),
                          testing_support::formatCaseName);
} // namespace
