// Loads the built LV2 bundle through JUCE's own LV2 host, as a DAW would.

#include "engine/FactoryPresets.h"
#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"

#include <gtest/gtest.h>

using testing_support::BuiltFormat;
using testing_support::findParameterNamed;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double rate = 48000.0, int blockSize = 256)
{
    return testing_support::loadBuiltPlugin (BuiltFormat::lv2, rate, blockSize);
}
} // namespace

TEST (Lv2Hosting, BundleDescribesItselfAsAnEffectWithMidiInputUnderItsUri)
{
    juce::LV2PluginFormat format;
    const auto description = testing_support::findBuiltLv2 (format);
    ASSERT_NE (description, nullptr) << "no " << VEXATONE_LV2_URI << " in " << VEXATONE_LV2_PATH;

    EXPECT_EQ (description->fileOrIdentifier, VEXATONE_LV2_URI);
    EXPECT_EQ (description->name, "Vexatone");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto plugin = loadBuiltLv2();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (Lv2Hosting, HostSeesThePluginsOwnParametersByName)
{
    auto plugin = loadBuiltLv2();
    ASSERT_NE (plugin, nullptr);

    // The plug-in's own and one more: the host's Bypass, made from the LV2's "enabled" port (the
    // VST3 has a Bypass parameter of its wrapper instead, and a Program parameter). LV2
    // parameters are known by their IDs, and JUCE's LV2 host lists them in the order of those.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), vexatone::numHostParameters + 1);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
    EXPECT_EQ (params[0], plugin->getBypassParameter());
    EXPECT_EQ (params[1]->getName (100), "Amount");
    EXPECT_EQ (params[2]->getName (100), "Auto Trigger");

    // Each one once, with its range: the LV2 parameters carry the plug-in's own units.
    for (const auto& spec : vexatone::parameterSpecs)
    {
        int found = 0;

        for (auto* p : plugin->getParameters())
            if (p->getName (100) == spec.name)
                ++found;

        EXPECT_EQ (found, 1) << spec.name;

        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameterNamed (*plugin, spec.name)))
        {
            EXPECT_NEAR (parameter->getNormalisableRange().start, spec.minValue, 1.0e-4f) << spec.name;
            EXPECT_NEAR (parameter->getNormalisableRange().end, spec.maxValue, 1.0e-4f) << spec.name;
        }
    }
}
