/*
 * Keeps two assistant settings in a small text file, one name=value pair per line. Loading splits
 * each line at its first "=", puts the value through the matching normaliser and overwrites a
 * setting only when the result is not empty. Saving writes both fields as they stand, so their
 * checks run when the file is loaded again. The file is looked up afresh on each load and save.
 */
#include "services/AssistantSettingsFile.h"

#include "services/KeyProtection.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

namespace
{
constexpr const char* addressName = "ollamaAddress";
constexpr const char* modelName = "ollamaModel";

// A line break inside a value would split its line in the file. Space (0x20) passes, tab and DEL
// (0x7f) do not.
bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;

    return false;
}

/** The folder is shared with the key-protection secret, so it is made readable by its owner
    only, as the secret's own code makes it. */
bool makeFolder (const juce::File& folder)
{
    // A folder that already exists keeps the permissions it has.
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // mkdir makes one level only, so the parent has to exist first.
    if (! parent.isDirectory() && ! parent.createDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The mode is given at creation, so the folder is never open to others for a moment. The
    // second test accepts a folder that another process made in between.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
#else
    return folder.createDirectory().wasOk();
#endif
}
} // namespace

juce::File AssistantSettingsFile::getFile()
{
    return KeyProtection::getSecretFolder().getChildFile (fileName);
}

void AssistantSettingsFile::load (AssistantSettings& settings)
{
    const auto file = getFile();

    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    // Unknown names are skipped, and the last usable line for a name wins.
    for (const auto& line : lines)
    {
        const auto name = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false);

        if (name == addressName)
        {
            if (const auto address = normaliseAddress (value); address.isNotEmpty())
                settings.ollamaAddress = address;
        }
        else if (name == modelName)
        {
            if (const auto model = normaliseModel (value); model.isNotEmpty())
                settings.ollamaModel = model;
        }
    }
}

juce::String AssistantSettingsFile::save (const AssistantSettings& settings)
{
    const auto file = getFile();
    const auto failure = "The assistant settings could not be saved in " + file.getFullPathName() + ".";

    if (! makeFolder (file.getParentDirectory()))
        return failure;

    juce::String text;
    text << addressName << "=" << settings.ollamaAddress << "\n"
         << modelName << "=" << settings.ollamaModel << "\n";

    // Written beside the file and renamed into place, so a reader never sees half of it.
    return file.replaceWithText (text, false, false, "\n") ? juce::String() : failure;
}

juce::String AssistantSettingsFile::normaliseAddress (const juce::String& text)
{
    auto address = text.trim();

    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    // The prefix length doubles as the check for a host: an address no longer than its scheme has
    // none.
    const auto scheme = address.startsWithIgnoreCase ("http://") ? 7 : address.startsWithIgnoreCase ("https://") ? 8
                                                                                                                 : 0;

    // The request path is appended to the address, so it may hold no query, fragment or space.
    if (scheme == 0 || address.length() <= scheme || address.length() > maxAddressLength
        || address.containsAnyOf (" ?#\\") || hasControlCharacters (address))
        return {};

    return address;
}

juce::String AssistantSettingsFile::normaliseModel (const juce::String& text)
{
    const auto model = text.trim();

    // Blank text also comes back empty, so a load treats it like a rejected name.
    if (model.length() > maxModelLength || hasControlCharacters (model))
        return {};

    return model;
}
