#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HeaderButton.h"
#include "engine/ParameterTable.h"
#include "services/PresetLibrary.h"

#include <array>
#include <functional>
#include <memory>

class KorvaxProcessor;

/**
    The header's preset bar: the current program's or preset's name between "◀" and "▶", with a
    "*" while the sound differs from it. A click on the name opens the menu of the factory
    programs and the user's presets, with Save Preset As..., Delete Preset and Show Preset
    Folder; files in the preset folder that are not presets are named in the menu, never loaded.
    "◀" and "▶" step through the factory programs, then the user's presets.
*/
class PresetBar final : public juce::Component
{
public:
    explicit PresetBar (KorvaxProcessor& processor);
    ~PresetBar() override;

    void resized() override;

    /** From the editor's tick: follows a program the host chose, and the "*". Repaints only
        what changed. */
    void refresh();

    /** The text the name shows, "*" included. */
    juce::String getShownName() const;

    /** The name of the current program or preset, without the "*". */
    const juce::String& getCurrentName() const noexcept { return currentName; }
    bool isModified() const noexcept { return modified; }

    /** One step along the factory programs and then the user's presets, wrapping round. */
    void step (int delta);

    /** The menu as it opens now. */
    juce::PopupMenu buildMenu();

    /** What choosing a menu item does (0: nothing chosen). */
    void menuItemChosen (int itemId);

    /** Saves the sound as a user preset and makes it the current one. Empty on success, else the
        message (which onMessage also shows). */
    juce::String saveAs (const juce::String& name);

    /** Asks for a name, then saves. */
    void askNameAndSave();

    /** Shows a message the user must see; an asynchronous alert unless replaced (tests). */
    std::function<void (const juce::String& title, const juce::String& message)> onMessage;

    enum MenuIds
    {
        factoryBaseId = 1,
        userBaseId = 1000,
        saveAsId = 100000,
        deleteId,
        showFolderId
    };

    HeaderButton& getPreviousButton() noexcept { return *previousButton; }
    HeaderButton& getNameButton() noexcept { return *nameButton; }
    HeaderButton& getNextButton() noexcept { return *nextButton; }

private:
    void chooseFactory (int index);
    void chooseUser (const PresetLibrary::Preset& preset);
    void deleteCurrent();
    void showMenu();
    void takeReference();
    void showName();
    void report (const juce::String& title, const juce::String& message);

    KorvaxProcessor& processor;
    std::unique_ptr<HeaderButton> previousButton, nameButton, nextButton;

    juce::String currentName;

    /** The user preset in force, or none while a factory program is. */
    juce::File currentFile;

    /** The factory program shown, or -1 while a user preset is. */
    int currentFactory = 0;

    /** The processor's program when last looked at: a change is the host's choice. */
    int seenProgram = 0;

    /** The working values the program or preset set, which the "*" compares against. */
    std::array<float, vexatone::numSlots> reference {};
    bool modified = false;

    /** The listing the open menu was built from, so its item numbers mean what they showed. */
    PresetLibrary::Listing menuListing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
