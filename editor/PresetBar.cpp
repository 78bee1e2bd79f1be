/*
 * Keeps track of the factory program or user preset in force and shows its name, marked when the
 * processor's slots differ from a stored reference. Arrow clicks go through step and menu choices
 * through menuItemChosen; both reach chooseFactory or chooseUser, which change the processor first
 * and then take its slots as the new reference. In the other direction, refresh picks up changes
 * made in the processor itself. PresetLibrary does the file work and answers with an error text,
 * empty on success, which report passes on.
 */
#include "editor/PresetBar.h"

#include "engine/FactoryPresets.h"
#include "engine/KorvaxProcessor.h"

namespace
{
/** Brackets a change of every host parameter, as one undo step in a host. */
class AllParameterGestures
{
public:
    // Meant for an inner scope around the one call that changes the processor, so the gestures
    // have ended before the bar reads values back or shows an error.
    explicit AllParameterGestures (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->beginChangeGesture();
    }

    ~AllParameterGestures()
    {
        for (auto* parameter : processor.getParameters())
            parameter->endChangeGesture();
    }

private:
    juce::AudioProcessor& processor;
};

// The UTF-8 wrapper is needed because a juce::String made from a plain char pointer expects ASCII.
const juce::String previousText = juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80")); // ◀
const juce::String nextText = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6"));     // ▶
constexpr int arrowWidth = 24;
constexpr int gap = 4;
} // namespace

PresetBar::PresetBar (KorvaxProcessor& p)
    : processor (p),
      previousButton (std::make_unique<HeaderButton> (previousText)),
      nameButton (std::make_unique<HeaderButton> ("Default")),
      nextButton (std::make_unique<HeaderButton> (nextText))
{
    previousButton->setTitle ("PREVIOUS PRESET");
    previousButton->setTooltip ("The previous program or preset.");
    nameButton->setTooltip ("The program or preset in use (* while the sound differs from it). Click for the list, Save Preset As... and more.");
    nextButton->setTitle ("NEXT PRESET");
    nextButton->setTooltip ("The next program or preset.");

    for (auto* button : { previousButton.get(), nameButton.get(), nextButton.get() })
        addAndMakeVisible (*button);

    previousButton->onClick = [this]
    { step (-1); };
    nextButton->onClick = [this]
    { step (1); };
    nameButton->onClick = [this]
    { showMenu(); };

    onMessage = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    currentFactory = juce::jlimit (0, FactoryPresets::numPresets - 1, processor.getCurrentProgram());
    // Noted before the first refresh, which would otherwise take the program already in force for
    // a new choice by the host.
    seenProgram = processor.getCurrentProgram();
    currentName = FactoryPresets::getName (currentFactory);
    reference = FactoryPresets::getSlotValues (currentFactory);
    // If the processor already names a user preset, this replaces the factory program assumed
    // above.
    refresh();
    // refresh writes the name only when something changed, so the button's initial text is
    // replaced here.
    showName();
}

PresetBar::~PresetBar() = default;

void PresetBar::resized()
{
    auto area = getLocalBounds();
    previousButton->setBounds (area.removeFromLeft (arrowWidth));
    nextButton->setBounds (area.removeFromRight (arrowWidth));
    // The name gets what the arrows leave: at a width of 200, 200 - 2 * 24 = 152, less a gap of 4
    // on both sides, gives 144.
    nameButton->setBounds (area.reduced (gap, 0));
}

juce::String PresetBar::getShownName() const
{
    return modified ? currentName + " *" : currentName;
}

void PresetBar::showName()
{
    const auto text = getShownName();

    if (nameButton->getButtonText() != text)
        nameButton->setButtonText (text);
}

// Call this once the new sound is in the processor. Values are read back rather than taken from
// the preset, so the exact comparison in refresh starts out equal even if a parameter rounded what
// it was given.
void PresetBar::takeReference()
{
    for (int i = 0; i < vexatone::numSlots; ++i)
        reference[(size_t) i] = processor.getSlotValue (i);

    modified = false;
    showName();
}

void PresetBar::refresh()
{
    // A program the host chose (its program list, automation of its program parameter).
    const auto program = processor.getCurrentProgram();

    // An index outside the factory list leaves the bar as it is, but is still noted below, so it
    // is not looked at again until it changes.
    if (program != seenProgram && juce::isPositiveAndBelow (program, FactoryPresets::numPresets))
    {
        currentFactory = program;
        currentFile = juce::File();
        currentName = FactoryPresets::getName (program);
        reference = FactoryPresets::getSlotValues (program);
        modified = false;
        showName();
    }

    seenProgram = program;

    // A user preset the state names (a project reopened, a state loaded): its sound is the one
    // in force, so that is the reference.
    if (const auto preset = processor.getPresetName(); preset != (currentFactory < 0 ? currentName : juce::String()))
    {
        // The name expected from the processor is empty while a factory program is shown, and
        // currentName otherwise. An empty one here means the user preset is no longer in force, so
        // the bar returns to the factory program.
        if (preset.isEmpty())
        {
            currentFactory = juce::jlimit (0, FactoryPresets::numPresets - 1, program);
            currentFile = juce::File();
            currentName = FactoryPresets::getName (currentFactory);
            reference = FactoryPresets::getSlotValues (currentFactory);
        }
        else
        {
            // With -1 and the new name stored together, the next refresh finds the names equal and
            // does not take a new reference, which would hide later edits.
            currentFactory = -1;
            currentName = preset;
            // The processor gives just a name, so the path is rebuilt from it; the file need not
            // exist.
            currentFile = PresetLibrary::getFolder().getChildFile (preset + PresetLibrary::fileExtension);
            takeReference();
        }

        modified = false;
        showName();
    }

    auto differs = false;

    // Compared exactly and stopped at the first difference, so a control put back to precisely its
    // old value clears the mark again.
    for (int i = 0; i < vexatone::numSlots && ! differs; ++i)
        differs = processor.getSlotValue (i) != reference[(size_t) i];

    if (differs != modified)
    {
        modified = differs;
        showName();
    }
}

void PresetBar::chooseFactory (int index)
{
    {
        const AllParameterGestures gestures (processor);
        processor.setCurrentProgram (index);
    }

    // Noted at once, so the next refresh does not mistake this choice for one by the host.
    seenProgram = processor.getCurrentProgram();
    currentFactory = index;
    currentFile = juce::File();
    currentName = FactoryPresets::getName (index);
    takeReference();
}

void PresetBar::chooseUser (const PresetLibrary::Preset& preset)
{
    juce::String error;

    {
        const AllParameterGestures gestures (processor);
        error = PresetLibrary::load (preset.file, processor);
    }

    // On failure the bar keeps its current name, file and reference.
    if (error.isNotEmpty())
    {
        report ("Preset not loaded", error);
        return;
    }

    currentFactory = -1;
    currentFile = preset.file;
    currentName = preset.name;
    // Must equal currentName, or the next refresh would see a mismatch and switch the bar over.
    processor.setPresetName (currentName);
    takeReference();
}

void PresetBar::step (int delta)
{
    const auto listing = PresetLibrary::scan();
    const auto count = FactoryPresets::numPresets + (int) listing.presets.size();

    auto position = currentFactory;

    if (currentFactory < 0)
    {
        // A current file that is not in the new listing, perhaps deleted meanwhile, counts as
        // standing at the first user preset.
        position = FactoryPresets::numPresets;

        for (size_t i = 0; i < listing.presets.size(); ++i)
            if (listing.presets[i].file == currentFile)
                position = FactoryPresets::numPresets + (int) i;
    }

    // The remainder of a negative number is negative in C++, hence the added count. With 10
    // programs and 2 presets, stepping back from 0 gives -1, then 11, which is user preset 1.
    const auto next = ((position + delta) % count + count) % count;

    if (next < FactoryPresets::numPresets)
        chooseFactory (next);
    else
        chooseUser (listing.presets[(size_t) (next - FactoryPresets::numPresets)]);
}

juce::PopupMenu PresetBar::buildMenu()
{
    menuListing = PresetLibrary::scan();
    juce::PopupMenu menu;

    menu.addSectionHeader ("Factory programs");

    for (int i = 0; i < FactoryPresets::numPresets; ++i)
        menu.addItem (factoryBaseId + i, FactoryPresets::getName (i), true, currentFactory == i);

    menu.addSectionHeader ("Your presets");

    // Disabled lines carry -1, which matches no branch in menuItemChosen.
    if (menuListing.presets.empty())
        menu.addItem (-1, "(none yet)", false);

    for (size_t i = 0; i < menuListing.presets.size(); ++i)
    {
        const auto& preset = menuListing.presets[i];
        menu.addItem (userBaseId + (int) i, preset.name, true, currentFactory < 0 && preset.file == currentFile);
    }

    if (! menuListing.problems.isEmpty())
    {
        menu.addSectionHeader ("Not loaded");

        for (const auto& problem : menuListing.problems)
            menu.addItem (-1, problem, false);
    }

    menu.addSeparator();
    menu.addItem (saveAsId, "Save Preset As...");
    menu.addItem (deleteId, currentFactory < 0 ? "Delete Preset \"" + currentName + "\"" : juce::String ("Delete Preset"), currentFactory < 0);
    menu.addItem (showFolderId, "Show Preset Folder");
    return menu;
}

void PresetBar::showMenu()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nameButton.get()),
                               [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int itemId)
                               {
                                   // The menu answers later, when the bar may already have been
                                   // destroyed together with its editor.
                                   if (safeThis != nullptr)
                                       safeThis->menuItemChosen (itemId);
                               });
}

// Ids are turned back into indices by their base: 1002 is entry 2 of menuListing. An id outside
// these ranges, such as 0 for a dismissed menu, does nothing.
void PresetBar::menuItemChosen (int itemId)
{
    if (itemId >= factoryBaseId && itemId < factoryBaseId + FactoryPresets::numPresets)
        chooseFactory (itemId - factoryBaseId);
    else if (itemId >= userBaseId && itemId < userBaseId + (int) menuListing.presets.size())
        chooseUser (menuListing.presets[(size_t) (itemId - userBaseId)]);
    else if (itemId == saveAsId)
        askNameAndSave();
    else if (itemId == deleteId)
        deleteCurrent();
    else if (itemId == showFolderId)
    {
        const auto folder = PresetLibrary::getFolder();

        // Creating a folder that already exists succeeds, so this opens it whether or not a preset
        // was ever saved.
        if (! folder.createDirectory() || ! folder.startAsProcess())
            report ("Preset folder", "The preset folder " + folder.getFullPathName() + " could not be opened.");
    }
}

juce::String PresetBar::saveAs (const juce::String& name)
{
    const auto error = PresetLibrary::save (name, processor);

    // Nothing in the bar has changed yet, so a failed save leaves the earlier program or preset
    // current.
    if (error.isNotEmpty())
    {
        report ("Preset not saved", error);
        return error;
    }

    currentFactory = -1;
    currentName = name.trim();
    currentFile = PresetLibrary::getFolder().getChildFile (currentName + PresetLibrary::fileExtension);
    processor.setPresetName (currentName);
    // The sound itself did not change, but it is now what the preset holds, so the mark goes.
    takeReference();
    return {};
}

void PresetBar::askNameAndSave()
{
    // Not owned here: the final true passed to enterModalState has the window deleted once it is
    // dismissed.
    auto* window = new juce::AlertWindow ("Save Preset As", "A name for the sound as it is now:", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", currentFactory < 0 ? currentName : juce::String(), "Name:");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<PresetBar> (this), window] (int result)
                                                                        {
                                                                            // The callback runs before that deletion, so the
                                                                            // text can still be read from the window; the bar,
                                                                            // however, may be gone.
                                                                            if (result == 1 && safeThis != nullptr)
                                                                                safeThis->saveAs (window->getTextEditorContents ("name")); }),
                             true);
}

void PresetBar::deleteCurrent()
{
    // A factory program has no file to remove. The menu greys the item out, but menuItemChosen can
    // be called without the menu.
    if (currentFactory >= 0)
        return;

    if (const auto error = PresetLibrary::remove (currentFile); error.isNotEmpty())
    {
        report ("Preset not deleted", error);
        return;
    }

    // The sound stays as it is, shown against the program last chosen.
    processor.setPresetName ({});
    currentFactory = juce::jlimit (0, FactoryPresets::numPresets - 1, processor.getCurrentProgram());
    currentFile = juce::File();
    currentName = FactoryPresets::getName (currentFactory);
    reference = FactoryPresets::getSlotValues (currentFactory);
    modified = false;
    // The processor's preset name was cleared first, so this does not return to the deleted
    // preset. It compares the unchanged sound with the factory values and sets the mark if they
    // differ.
    refresh();
    showName();
}

void PresetBar::report (const juce::String& title, const juce::String& message)
{
    // onMessage is public and may have been set to nothing, in which case the message is dropped.
    if (onMessage != nullptr)
        onMessage (title, message);
}
