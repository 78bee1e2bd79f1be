/*
 * Drives the editor's preset bar through stepping, saving, choosing from the menu and deleting,
 * then checks the result in the processor, the header text, the menu and the preset files on disk.
 * Each test starts with no preset folder, and what the bar reports is gathered in a list the tests
 * read back. Most tests call the bar directly and build its menu without opening it; a call to
 * tick() stands in for the editor's timer where the header or knobs have to catch up with the
 * processor. Tests of reloading make a second processor, so that only a file or a state block can
 * carry anything across.
 */
#include "tests/editor/EditorTestSupport.h"

#include "engine/FactoryPresets.h"
#include "services/PresetLibrary.h"

#include <cstdlib>
#include <map>

namespace
{
using editortest::EditorFixture;
namespace Slot = vexatone::Slot;

/** Counts the host's gesture calls and the parameter changes outside one. */
class GestureCounter final : public juce::AudioProcessorListener
{
public:
    // A change counts as outside only when no gesture is open on any parameter; the parameter's
    // index is not compared with the one whose gesture is open.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { outside += open > 0 ? 0 : 1; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // open rises and falls with begin and end, so it stays above zero while gestures on several
    // parameters overlap.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins, ++open; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends, --open; }

    int begins = 0, ends = 0, open = 0, outside = 0;
};

// The editor fixture with an empty preset folder and a record of the bar's messages.
class PresetBarTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Cleared here as well as in TearDown, since a run that was killed midway leaves its
        // presets behind, and they would change the menu and the stepping order.
        PresetLibrary::getFolder().deleteRecursively();
        EditorFixture::SetUp();
        // Has to follow the base SetUp, which creates both the editor and access.
        access->presetBar().onMessage = [this] (const juce::String&, const juce::String& message)
        { messages.add (message); };
    }

    void TearDown() override
    {
        // The editor goes first: its bar holds a callback that writes to messages, and messages,
        // as a member of the derived class, is destroyed before the base's editor pointer.
        EditorFixture::TearDown();
        PresetLibrary::getFolder().deleteRecursively();
    }

    PresetBar& bar() { return access->presetBar(); }

    juce::StringArray messages;
};

// The texts a user could choose, in menu order. Section headers and separators are left out, and
// the iterator does not descend into submenus.
std::vector<juce::String> enabledItems (const juce::PopupMenu& menu)
{
    std::vector<juce::String> names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isEnabled && ! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
            names.push_back (it.getItem().text);

    return names;
}

// The greyed-out lines, where the bar puts its reports about files it cannot list.
juce::StringArray disabledItems (const juce::PopupMenu& menu)
{
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isEnabled && ! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
            names.add (it.getItem().text);

    return names;
}

// The id of the first item with exactly this text, enabled or not. 0 means there is none, which
// works because JUCE keeps 0 for a menu dismissed without a choice.
int itemIdFor (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;

    return 0;
}
} // namespace

TEST_F (PresetBarTest, ArrowsStepThroughTheProgramsAndMoveTheKnobs)
{
    EXPECT_EQ (bar().getShownName(), "Default");

    editortest::click (bar().getNextButton());
    access->tick();
    EXPECT_EQ (bar().getShownName(), "Stutter 1/16");
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    const auto values = FactoryPresets::getSlotValues (1);
    // Compared exactly, not within a tolerance: the program's value must reach the processor, and
    // below the knob, without being rounded on the way.
    EXPECT_EQ (processor.getSlotValue (Slot::amount), values[(size_t) Slot::amount]);
    EXPECT_EQ (access->knob ("AMOUNT").getValue(), values[(size_t) Slot::amount]);

    editortest::click (bar().getPreviousButton());
    EXPECT_EQ (bar().getShownName(), "Default");

    // Back from the first wraps round to the last program (no presets saved yet).
    editortest::click (bar().getPreviousButton());
    EXPECT_EQ (bar().getShownName(), FactoryPresets::getName (FactoryPresets::numPresets - 1));
}

TEST_F (PresetBarTest, StarShowsWhileTheSoundDiffersFromTheProgram)
{
    bar().step (1);
    access->tick();
    EXPECT_FALSE (bar().isModified());

    const auto amount = processor.getSlotValue (Slot::amount);
    // Has to differ from the amount of program 1, or no star would be due.
    processor.setSlotValue (Slot::amount, 0.1f);
    access->tick();
    EXPECT_EQ (bar().getShownName(), "Stutter 1/16 *");
    EXPECT_EQ (bar().getNameButton().getButtonText(), "Stutter 1/16 *");

    // Putting the old value back removes the star, so it reflects a comparison of values and not
    // merely that something was touched.
    processor.setSlotValue (Slot::amount, amount);
    access->tick();
    EXPECT_EQ (bar().getShownName(), "Stutter 1/16");

    // A program the host chooses shows, without a star.
    processor.setCurrentProgram (3);
    access->tick();
    EXPECT_EQ (bar().getShownName(), FactoryPresets::getName (3));
}

TEST_F (PresetBarTest, ChoosingAProgramOrPresetIsOneGestureOnEveryParameter)
{
    GestureCounter host;
    processor.addListener (&host);
    // Three moves, of both kinds: Default to program 1, then from the saved preset back to the
    // last program, then forward again onto "Mine". User presets come after the programs in the
    // round.
    bar().step (1);
    ASSERT_TRUE (bar().saveAs ("Mine").isEmpty());
    bar().step (-1);
    bar().step (1);
    processor.removeListener (&host);

    const auto numParameters = (int) processor.getParameters().size();
    // One gesture per parameter for each of the three steps. The save between them must add none,
    // as it changes no sound.
    EXPECT_EQ (host.begins, 3 * numParameters);
    EXPECT_EQ (host.ends, host.begins);
    EXPECT_EQ (host.outside, 0);
}

TEST_F (PresetBarTest, SavedPresetIsListedAndLoadedByAFreshInstanceWithoutTheKey)
{
    // Set before saving, so that a key written along with the rest of the state would show up in
    // the file.
    processor.setApiKey ("sk-private");
    bar().step (1);
    // Values moved off program 1, so the other instance can only get them from the file and not
    // from the factory program.
    processor.setSlotValue (Slot::amount, 0.42f);
    processor.setSlotValue (Slot::pitch, -7.0f);

    ASSERT_EQ (bar().saveAs ("Half Time"), "");
    EXPECT_EQ (bar().getShownName(), "Half Time");

    const auto file = PresetLibrary::getFolder().getChildFile ("Half Time.vxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.loadFileAsString().contains ("apiKey"));
    EXPECT_FALSE (file.loadFileAsString().contains ("sk-private"));

    // Another instance, its own editor: the preset is in the menu and loads its sound; that
    // instance's key stays as it was.
    testing_support::ProcessorRig otherRig { unprepared() };
    auto& other = *otherRig.processor;
    other.setApiKey ("sk-other");
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other.createEditorIfNeeded());
    // There is no test access object for this second editor, so the bar is looked up among its
    // descendants. A null result survives the cast and is caught by the assertion below.
    auto* otherBar = dynamic_cast<PresetBar*> ([&]() -> juce::Component*
                                               {
                                                   for (auto* child : testing_support::descendantsOf (*otherEditor))
                                                       if (dynamic_cast<PresetBar*> (child) != nullptr)
                                                           return child;
                                                   return nullptr; }());
    ASSERT_NE (otherBar, nullptr);

    const auto menu = otherBar->buildMenu();
    const auto id = itemIdFor (menu, "Half Time");
    ASSERT_NE (id, 0);
    // Takes the path of a user's choice, with the id from the menu this same bar has just built.
    otherBar->menuItemChosen (id);

    EXPECT_EQ (otherBar->getShownName(), "Half Time");
    EXPECT_FLOAT_EQ (other.getSlotValue (Slot::amount), 0.42f);
    EXPECT_FLOAT_EQ (other.getSlotValue (Slot::pitch), -7.0f);
    EXPECT_EQ (other.getApiKey(), "sk-other");

    // The processor must be told before the editor is destroyed, and the editor must be gone
    // before the rig that owns its processor.
    other.editorBeingDeleted (otherEditor.get());
    otherEditor.reset();
}

TEST_F (PresetBarTest, MenuListsProgramsPresetsAndActions)
{
    // Saved in the reverse of the expected order, so a list in order of saving would fail. "A
    // Sound", saved last, is the current preset and therefore the one the delete item names.
    ASSERT_EQ (bar().saveAs ("b sound"), "");
    ASSERT_EQ (bar().saveAs ("A Sound"), "");
    const auto menu = bar().buildMenu();
    const auto items = enabledItems (menu);

    std::vector<juce::String> expected;

    for (int i = 0; i < FactoryPresets::numPresets; ++i)
        expected.push_back (FactoryPresets::getName (i));

    // Sorted by name, letter case aside.
    expected.insert (expected.end(), { "A Sound", "b sound", "Save Preset As...", "Delete Preset \"A Sound\"", "Show Preset Folder" });
    EXPECT_EQ (items, expected);
}

TEST_F (PresetBarTest, FilesAndFoldersThatAreNoPresetsAreReportedAndNeverLoaded)
{
    // One kind of bad entry: make puts it into an empty folder, reported is the whole text of the
    // disabled item expected for it, and what labels a failure.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& folder)> make;
        const char* reported;
    };

    // The huge file is well-formed XML followed by 300000 spaces, so its size is the only thing
    // left to refuse it for.
    const Case cases[] {
        { "text that is no XML", [] (const juce::File& f)
          { f.getChildFile ("Notes.vxpreset").replaceWithText ("just some words"); },
          "Not a preset: \"Notes.vxpreset\"" },
        { "XML of another kind", [] (const juce::File& f)
          { f.getChildFile ("Other.vxpreset").replaceWithText ("<Song tempo=\"120\"/>"); },
          "Not a preset: \"Other.vxpreset\"" },
        { "a state cut short", [] (const juce::File& f)
          { f.getChildFile ("Cut.vxpreset").replaceWithText ("<KorvaxState p0=\"0.5"); },
          "Not a preset: \"Cut.vxpreset\"" },
        { "bytes that are not UTF-8", [] (const juce::File& f)
          {
              // Not a string: there is no terminator, so sizeof gives exactly the five bytes to
              // write. 0xff and 0xfe never occur in UTF-8.
              const char bytes[] { '<', 'K', '\xff', '\xfe', '>' };
              f.getChildFile ("Bytes.vxpreset").replaceWithData (bytes, sizeof (bytes)); },
          "Not a preset: \"Bytes.vxpreset\"" },
        { "an empty file", [] (const juce::File& f)
          { f.getChildFile ("Empty.vxpreset").create(); },
          "Not a preset: \"Empty.vxpreset\"" },
        { "a folder named as a preset", [] (const juce::File& f)
          { f.getChildFile ("Folder.vxpreset").createDirectory(); },
          "Not a preset (a folder): \"Folder.vxpreset\"" },
        { "a huge file", [] (const juce::File& f)
          { f.getChildFile ("Huge.vxpreset").replaceWithText ("<KorvaxState p0=\"0.5\"/>" + juce::String::repeatedString (" ", 300000)); },
          "Not a preset (too large): \"Huge.vxpreset\"" },
    };

    for (const auto& c : cases)
    {
        const auto folder = PresetLibrary::getFolder();
        // Removes the previous case's entry, so each report can only come from the current one.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        c.make (folder);

        const auto menu = bar().buildMenu();
        EXPECT_TRUE (disabledItems (menu).contains (c.reported)) << c.what << ": " << disabledItems (menu).joinIntoString (" | ");
        // The programs, Save Preset As... and Show Preset Folder: the file is listed nowhere.
        EXPECT_EQ (enabledItems (menu).size(), (size_t) FactoryPresets::numPresets + 2) << c.what;

        // Stepping never reaches it: the programs go round alone.
        const auto start = bar().getShownName();

        // As many steps as there are programs lead back to the start only if nothing else is in
        // the round. One extra stop would leave the bar one short of where it began.
        for (int i = 0; i < FactoryPresets::numPresets; ++i)
        {
            bar().step (1);
            EXPECT_TRUE (messages.isEmpty()) << c.what;
        }

        EXPECT_EQ (bar().getShownName(), start) << c.what;
    }

    // The preset folder is a file: nothing listed, the menu says so, and a save says why.
    const auto folder = PresetLibrary::getFolder();
    folder.deleteRecursively();
    // Puts an ordinary file at the folder's own path.
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    EXPECT_TRUE (disabledItems (bar().buildMenu()).contains ("The preset folder is a file, not a folder: " + folder.getFullPathName()));
    EXPECT_TRUE (bar().saveAs ("Anything").contains ("is a file, not a folder"));
    // The refused save must not have replaced the file standing in the way.
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    folder.deleteFile();
}

TEST_F (PresetBarTest, BadNamesAndTakenNamesAreRefusedAndLoseNothing)
{
    ASSERT_EQ (bar().saveAs ("Keeper"), "");
    const auto keeper = PresetLibrary::getFolder().getChildFile ("Keeper.vxpreset");
    const auto saved = keeper.loadFileAsString();
    // Changes the sound after the first save, so that an overwrite of "Keeper" would alter the
    // file's text and be noticed.
    processor.setSlotValue (Slot::amount, 0.77f);

    // Each name with a fragment of the expected error. "keeper" is refused under the stored
    // spelling "Keeper", so names that differ only in letter case collide, and a name of blanks is
    // treated as an empty one.
    const std::map<juce::String, juce::String> cases {
        { "Keeper", "A preset named \"Keeper\" exists already" },
        { "keeper", "A preset named \"Keeper\" exists already" },
        { "Drums/Loop", "cannot contain \"/\"" },
        { "..\\up", "cannot contain \"/\" or \"\\\"" },
        { "", "Give the preset a name." },
        { "   ", "Give the preset a name." },
        { "Default", "is a factory program" },
        { "What?", "none of" },
        { ".hidden", "no leading dot" },
    };

    for (const auto& [name, message] : cases)
    {
        const auto error = bar().saveAs (name);
        EXPECT_TRUE (error.contains (message)) << name << ": " << error;
        // The error returned to the caller must also reach the user through onMessage, with the
        // same text.
        EXPECT_TRUE (messages.contains (error)) << name;
    }

    EXPECT_EQ (keeper.loadFileAsString(), saved);
    // Still just "Keeper": none of the refused names left a preset behind.
    EXPECT_EQ (PresetLibrary::scan().presets.size(), 1u);

    // An unwritable folder: the save says so and the preset that is there stays.
    ASSERT_TRUE (PresetLibrary::getFolder().setReadOnly (true));

    // Root can write in spite of the read-only bits, so the refusal is expected only where the
    // folder really is closed to this user.
    if (! PresetLibrary::getFolder().hasWriteAccess())
    {
        EXPECT_TRUE (bar().saveAs ("New One").contains ("cannot be written"));
    }

    // Without this, TearDown could not delete the files inside the folder.
    PresetLibrary::getFolder().setReadOnly (false);
    EXPECT_EQ (keeper.loadFileAsString(), saved);
}

TEST_F (PresetBarTest, DeletedPresetGoesToTheTrash)
{
    // The trash of a home of the test's own.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vexatone-home-", "", false);
    ASSERT_TRUE (home.createDirectory());
    // Copied into a String, because the pointer from getenv may not survive the setenv that
    // follows.
    const juce::String oldHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ASSERT_EQ (bar().saveAs ("Short Lived"), "");
    const auto menu = bar().buildMenu();
    bar().menuItemChosen (itemIdFor (menu, "Delete Preset \"Short Lived\""));

    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_FALSE (PresetLibrary::getFolder().getChildFile ("Short Lived.vxpreset").exists());
    // Moved, not erased: this is where the freedesktop.org trash layout keeps deleted files
    // beneath the home directory.
    EXPECT_TRUE (home.getChildFile (".local/share/Trash/files/Short Lived.vxpreset").existsAsFile());
    EXPECT_EQ (bar().getCurrentName(), "Default");

    // The environment belongs to the whole process, so later tests would otherwise run with a home
    // that no longer exists.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

TEST_F (PresetBarTest, StateRemembersTheProgramOrPresetForTheHeaderAndTheHost)
{
    // Gives a new processor nothing but the state bytes, as a host does when it reopens a project.
    // The caller owns the rig and must keep it alive while using the processor.
    const auto reloaded = [this] (const juce::MemoryBlock& state)
    {
        auto reloadedRig = std::make_unique<testing_support::ProcessorRig> (unprepared());
        reloadedRig->processor->setStateInformation (state.getData(), (int) state.getSize());
        return reloadedRig;
    };

    // A factory program: the host's program list and the header show it after a reload.
    bar().step (1);
    bar().step (1);
    juce::MemoryBlock programState;
    processor.getStateInformation (programState);
    {
        auto reloadedRig = reloaded (programState);
        EXPECT_EQ (reloadedRig->processor->getCurrentProgram(), 2);
        EXPECT_EQ (reloadedRig->processor->getProgramName (reloadedRig->processor->getCurrentProgram()), FactoryPresets::getName (2));
        // An empty preset name is how the processor says that a factory program is current.
        EXPECT_EQ (reloadedRig->processor->getPresetName(), "");
    }

    // A user preset: its name comes back, and the editor opened on the reloaded instance shows it.
    ASSERT_EQ (bar().saveAs ("Fill On Four"), "");
    juce::MemoryBlock presetState;
    processor.getStateInformation (presetState);
    {
        auto reloadedRig = reloaded (presetState);
        EXPECT_EQ (reloadedRig->processor->getPresetName(), "Fill On Four");

        std::unique_ptr<juce::AudioProcessorEditor> reopened (reloadedRig->processor->createEditorIfNeeded());
        PresetBar* shown = nullptr;

        for (auto* child : testing_support::descendantsOf (*reopened))
            if (auto* candidate = dynamic_cast<PresetBar*> (child))
                shown = candidate;

        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getShownName(), "Fill On Four");
        reloadedRig->processor->editorBeingDeleted (reopened.get());
    }

    // A program chosen afterwards, even by the host, ends the preset's name.
    processor.setCurrentProgram (4);
    // The processor drops the name at once, whereas the header is checked only after the next
    // tick.
    EXPECT_EQ (processor.getPresetName(), "");
    access->tick();
    EXPECT_EQ (bar().getShownName(), FactoryPresets::getName (4));

    // The preset file itself carries neither.
    const auto text = PresetLibrary::getFolder().getChildFile ("Fill On Four.vxpreset").loadFileAsString();
    // The attributes are looked for by name, because the preset's title alone would not show
    // whether the file stores it.
    EXPECT_FALSE (text.contains ("preset=")) << text;
    EXPECT_FALSE (text.contains ("program=")) << text;
}
