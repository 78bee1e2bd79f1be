#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support
{
/** The plug-in formats this build makes, as a host loads them. */
enum class BuiltFormat
{
    vst3,
    lv2
};

inline const char* nameOf (BuiltFormat format)
{
    return format == BuiltFormat::vst3 ? "VST3" : "LV2";
}

inline std::ostream& operator<< (std::ostream& stream, BuiltFormat format)
{
    return stream << nameOf (format);
}

/** Names the cases of a test run against every built format: "VST3", "LV2". */
inline std::string formatCaseName (const ::testing::TestParamInfo<BuiltFormat>& format)
{
    return nameOf (format.param);
}

/** The description of the LV2 this build made, found the way a host scans for it. */
inline std::unique_ptr<juce::PluginDescription> findBuiltLv2 (juce::LV2PluginFormat& format)
{
    // The folder that holds the bundle, as a user's LV2_PATH would name it.
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (juce::File (VEXATONE_LV2_PATH).getParentDirectory().getFullPathName()),
                                                    false, false);

    if (! uris.contains (VEXATONE_LV2_URI))
        return {};

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VEXATONE_LV2_URI);
    return types.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (*types[0]);
}

/** Loads a bundle this build made through JUCE's own host for its format, as a DAW would. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (BuiltFormat kind, double rate = 48000.0, int blockSize = 256)
{
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (kind == BuiltFormat::vst3)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, VEXATONE_VST3_PATH);

        if (types.isEmpty())
            return {};

        instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    }
    else
    {
        // The instance keeps what it needs of the format's LV2 world alive by itself.
        juce::LV2PluginFormat format;
        const auto description = findBuiltLv2 (format);

        if (description == nullptr)
            return {};

        instance = format.createInstanceFromDescription (*description, rate, blockSize, error);
    }

    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** The built VST3, as the tests written for it first load it. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate = 48000.0, int blockSize = 256)
{
    return loadBuiltPlugin (BuiltFormat::vst3, rate, blockSize);
}

/** The plug-in's own parameter with this name, whatever the format adds around them. */
inline juce::AudioProcessorParameter* findParameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}
} // namespace testing_support
