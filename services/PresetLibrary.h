#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KorvaxProcessor;

/**
    The user's presets: one file each, NAME.vxpreset, in the Presets folder of the user's
    Vexatone folder (~/.config/Vexatone/Presets on Linux). A preset file is the processor's
    saved state as XML text without the assistant's key, so it is read by the state's own
    reader and loads as a state does, the key the user has in force staying as it is.

    Message thread only (files are read and written here). Nothing is ever overwritten or
    removed for good: a name in use is refused, and a deleted preset goes to the trash.
*/
class PresetLibrary
{
public:
    static constexpr const char* fileExtension = ".vxpreset";

    /** Files larger than this are not presets (a state is a few kilobytes). */
    static constexpr juce::int64 maxFileBytes = 256 * 1024;

    struct Preset
    {
        juce::String name;
        juce::File file;
    };

    struct Listing
    {
        /** The presets that load, sorted by name (letter case ignored). */
        std::vector<Preset> presets;

        /** One ready-to-show line for each file or folder that is not usable. */
        juce::StringArray problems;
    };

    static juce::File getFolder();

    /** Reads the folder: every preset that loads, and what is wrong with whatever does not. */
    static Listing scan();

    /** Saves the processor's sound under a new name. Empty on success, else the message. */
    static juce::String save (const juce::String& name, KorvaxProcessor& processor);

    /** Loads a preset into the processor. Empty on success, else the message (and the sound is
        unchanged). */
    static juce::String load (const juce::File& file, KorvaxProcessor& processor);

    /** Moves a preset to the trash. Empty on success, else the message. */
    static juce::String remove (const juce::File& file);

    /** Why a name cannot be a preset's, or empty when it can. */
    static juce::String checkName (const juce::String& name, const Listing& existing);

private:
    static std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, juce::String& problem);
};
