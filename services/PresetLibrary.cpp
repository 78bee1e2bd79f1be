#include "services/PresetLibrary.h"

#include "engine/FactoryPresets.h"
#include "engine/KorvaxProcessor.h"
#include "services/KeyProtection.h"
#include "services/StateReader.h"

#include <algorithm>

namespace
{
const juce::Identifier apiKeyAttribute { "apiKey" };

/** A preset's text as a state blob in JUCE's binary XML form, for the state's own reader. */
juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt (0);
    out.writeText (text, false, false, nullptr);
    out.writeByte (0);

    // The length field counts the text and its zero byte, as copyXmlToBinary writes it.
    auto blob = out.getMemoryBlock();
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) blob.getSize() - 9);
    blob.copyFrom (&length, 4, 4);
    return blob;
}

juce::String fileLabel (const juce::File& file)
{
    return "\"" + file.getFileName() + "\"";
}
} // namespace

juce::File PresetLibrary::getFolder()
{
    return KeyProtection::getSecretFolder().getChildFile ("Presets");
}

std::unique_ptr<juce::XmlElement> PresetLibrary::readPresetXml (const juce::File& file, juce::String& problem)
{
    if (file.isDirectory())
    {
        problem = "Not a preset (a folder): " + fileLabel (file);
        return {};
    }

    if (file.getSize() > maxFileBytes)
    {
        problem = "Not a preset (too large): " + fileLabel (file);
        return {};
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        problem = "Cannot be read: " + fileLabel (file);
        return {};
    }

    // The text goes to the state's reader as the state's own blob; a zero byte or text that is
    // not UTF-8 is refused there.
    const auto* text = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();

    if (size == 0 || std::find (text, text + size, '\0') != text + size || ! juce::CharPointer_UTF8::isValidString (text, size))
    {
        problem = "Not a preset: " + fileLabel (file);
        return {};
    }

    auto xml = StateReader::read (blobFromText (juce::String::fromUTF8 (text, size)));

    if (xml == nullptr)
        problem = "Not a preset: " + fileLabel (file);

    return xml;
}

PresetLibrary::Listing PresetLibrary::scan()
{
    Listing listing;
    const auto folder = getFolder();

    if (! folder.exists())
        return listing;

    if (! folder.isDirectory())
    {
        listing.problems.add ("The preset folder is a file, not a folder: " + folder.getFullPathName());
        return listing;
    }

    if (! folder.hasReadAccess())
    {
        listing.problems.add ("The preset folder cannot be read: " + folder.getFullPathName());
        return listing;
    }

    auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, juce::String ("*") + fileExtension);
    entries.sort();

    for (const auto& entry : entries)
    {
        juce::String problem;

        if (readPresetXml (entry, problem) != nullptr)
            listing.presets.push_back ({ entry.getFileNameWithoutExtension(), entry });
        else
            listing.problems.add (problem);
    }

    std::stable_sort (listing.presets.begin(), listing.presets.end(), [] (const Preset& a, const Preset& b)
                      { return a.name.compareIgnoreCase (b.name) < 0; });
    return listing;
}

juce::String PresetLibrary::checkName (const juce::String& name, const Listing& existing)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return "Give the preset a name.";

    if (trimmed.containsAnyOf ("/\\"))
        return "A preset name cannot contain \"/\" or \"\\\": " + trimmed;

    if (trimmed != juce::File::createLegalFileName (trimmed) || trimmed.startsWithChar ('.') || trimmed.length() > 64)
        return "A preset name can have up to 64 characters, none of : * ? \" < > | and no leading dot: " + trimmed;

    for (int i = 0; i < FactoryPresets::numPresets; ++i)
        if (trimmed.equalsIgnoreCase (FactoryPresets::getName (i)))
            return "\"" + trimmed + "\" is a factory program. Choose another name.";

    for (const auto& preset : existing.presets)
        if (trimmed.equalsIgnoreCase (preset.name))
            return "A preset named \"" + preset.name + "\" exists already. Choose another name, or delete that one first.";

    return {};
}

juce::String PresetLibrary::save (const juce::String& name, KorvaxProcessor& processor)
{
    const auto listing = scan();

    if (const auto problem = checkName (name, listing); problem.isNotEmpty())
        return problem;

    const auto folder = getFolder();

    if (folder.existsAsFile())
        return "The preset could not be saved: " + folder.getFullPathName() + " is a file, not a folder.";

    if (! folder.createDirectory() || ! folder.hasWriteAccess())
        return "The preset could not be saved: the folder " + folder.getFullPathName() + " cannot be written.";

    // A name in another letter case could still be taken by a file that is no preset.
    const auto file = folder.getChildFile (name.trim() + fileExtension);

    if (file.exists())
        return "The preset could not be saved: " + fileLabel (file) + " exists already and is left as it is.";

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = StateReader::read (state);

    if (xml == nullptr)
        return "The preset could not be saved: the sound could not be read.";

    // A preset is the sound alone: no key, and not where the sound came from.
    for (const char* attribute : { "apiKey", "program", "preset" })
        xml->removeAttribute (attribute);

    if (! xml->writeTo (file))
    {
        file.deleteFile();
        return "The preset could not be saved: " + fileLabel (file) + " cannot be written in " + folder.getFullPathName() + ".";
    }

    return {};
}

juce::String PresetLibrary::load (const juce::File& file, KorvaxProcessor& processor)
{
    juce::String problem;
    auto xml = readPresetXml (file, problem);

    if (xml == nullptr)
        return problem;

    // The state is the element's attributes alone: whatever else a file nests in it is no part
    // of a state, and JUCE's writer fails on some of what its parser accepts there (a text
    // element it reads back without text, found by fuzzing).
    juce::XmlElement element (xml->getTagName());

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        element.setAttribute (xml->getAttributeName (i), xml->getAttributeValue (i));

    // The key in force stays: a preset carries none, and a state without one would clear it.
    element.setAttribute (apiKeyAttribute, KeyProtection::protect (processor.getApiKey()));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (element, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return {};
}

juce::String PresetLibrary::remove (const juce::File& file)
{
    if (! file.existsAsFile())
        return "There is no preset file " + fileLabel (file) + ".";

#if JUCE_LINUX
    // JUCE moves files only into a trash that exists; desktops make it at first use.
    juce::File ("~/.local/share/Trash/files").createDirectory();
#endif

    if (! file.moveToTrash())
        return "The preset " + fileLabel (file) + " could not be moved to the trash; it is left where it is.";

    return {};
}
