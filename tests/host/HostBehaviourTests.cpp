// The built VST3 and LV2 under the habits of real hosts: automation on every block for a long
// run, states that are garbage or cut short, block sizes that change every call (0 and 1
// included), sample rates from 8 kHz to 384 kHz with prepare/release cycles, processing before
// preparation, instances and editors made and destroyed again and again, mono and stereo
// layouts switched back and forth. Output stays finite, and what the host set last is in force.

#include "engine/KorvaxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

using testing_support::BuiltFormat;

namespace
{
constexpr int numPluginParameters = vexatone::numHostParameters;

/** JUCE's VST3 wrapper ends the plug-in's state with its own private data, then the 8-byte
    size of that data and the 15 characters "JUCEPrivateData". */
constexpr int wrapperTrailerSize = 8 + 15;

juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    if (auto* p = testing_support::findParameterNamed (plugin, name))
        return *p;

    ADD_FAILURE() << "no parameter " << name;
    return *plugin.getParameters()[0];
}

/** The plug-in's own parameters in the order it creates them, whatever the format adds or
    reorders around them. */
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    const auto& all = plugin.getParameters();

    // Usually they come first and in order; this runs for every block, so look no further then.
    for (int i = 0; i < juce::jmin (numPluginParameters, all.size()); ++i)
        if (all[i]->getName (100) == vexatone::parameterSpecs[(size_t) i].name)
            parameters.push_back (all[i]);

    if ((int) parameters.size() == numPluginParameters)
        return parameters;

    parameters.clear();

    for (const auto& spec : vexatone::parameterSpecs)
        parameters.push_back (&parameterNamed (plugin, spec.name));

    return parameters;
}

/** Moves every one of the plug-in's own parameters to a random place, as automation lanes do. */
void automateEverything (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    for (auto* parameter : ownParameters (plugin))
        parameter->setValue (random.nextFloat());
}

/** As automateEverything, with values on the plug-in's own grid (0.01 in real units, whole
    numbers, switches). JUCE's LV2 host keeps the value it sent, while the plug-in holds it
    snapped to its grid and reports it only when it changes again: off the grid, what the host
    reads back would depend on what the plug-in last reported. */
void automateEverythingOnTheGrid (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    const auto parameters = ownParameters (plugin);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& spec = vexatone::parameterSpecs[i];
        const auto step = spec.kind == vexatone::ParameterKind::floating ? 0.01f : 1.0f;
        const auto steps = std::round ((spec.maxValue - spec.minValue) / step);
        parameters[i]->setValue ((float) random.nextInt ((int) steps + 1) / steps);
    }
}

/** Every one of the plug-in's own parameters back at its default. */
void resetToDefaults (juce::AudioPluginInstance& plugin)
{
    for (auto* parameter : ownParameters (plugin))
        parameter->setValue (parameter->getDefaultValue());
}

/** A tone with some noise on every channel, continuing from the given sample position. */
void fillInput (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64& position, double rate, juce::Random& random)
{
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto s = 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * (double) position / rate);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, s + 0.05f * (random.nextFloat() - 0.5f));
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

/** Runs one block of the given size through the plug-in (the buffer views that many samples). */
bool processBlockOf (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& storage, int numSamples,
                     juce::MidiBuffer& midi, juce::int64& position, double rate, juce::Random& random)
{
    juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), numSamples);
    fillInput (block, numSamples, position, rate, random);
    plugin.processBlock (block, midi);
    midi.clear();
    return allFinite (block, numSamples);
}

/** Where an LV2 host's saved state (Turtle text) holds the plug-in's state: Base64 text in
    quotes after the plug-in's state property. */
juce::Range<int> lv2PluginBytesRange (const juce::String& turtle)
{
    const auto property = turtle.indexOf (juce::String (VEXATONE_LV2_URI) + ":StateString>");
    const auto open = property < 0 ? -1 : turtle.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

/** The host's state blob with the plug-in's own bytes replaced, as a damaged project file has it. */
juce::MemoryBlock hostStateWithPluginBytes (BuiltFormat format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBytes)
{
    if (format == BuiltFormat::lv2)
    {
        const auto turtle = hostState.toString();
        const auto range = lv2PluginBytesRange (turtle);

        if (range.isEmpty())
            return {};

        const auto damaged = turtle.replaceSection (range.getStart(), range.getLength(), pluginBytes.toBase64Encoding());
        return { damaged.toRawUTF8(), damaged.getNumBytesAsUTF8() };
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (pluginBytes.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::MemoryBlock pluginBytesOf (BuiltFormat format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;

    if (format == BuiltFormat::lv2)
    {
        const auto turtle = hostState.toString();
        bytes.fromBase64Encoding (turtle.substring (lv2PluginBytesRange (turtle).getStart(), lv2PluginBytesRange (turtle).getEnd()));
        return bytes;
    }

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* parameter : ownParameters (plugin))
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

class HostBehaviour : public ::testing::TestWithParam<BuiltFormat>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate = 48000.0, int blockSize = 1024) const
    {
        return testing_support::loadBuiltPlugin (GetParam(), rate, blockSize);
    }
};

//==============================================================================
TEST_P (HostBehaviour, AutomationOnEveryBlockForALongRunKeepsTheOutputFinite)
{
    // An hour of audio in an optimised build (about 20 s); ten minutes under the sanitizers and
    // one in a debug build, where processing is many times slower.
#if JUCE_DEBUG
    constexpr double minutesOfAudio = 1.0;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double minutesOfAudio = 10.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer)
    constexpr double minutesOfAudio = 10.0;
#else
    constexpr double minutesOfAudio = 60.0;
#endif
#else
    constexpr double minutesOfAudio = 60.0;
#endif
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 1024;

    auto plugin = loadBuiltPlugin (rate, maxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (2024);
    juce::int64 position = 0;
    const auto totalSamples = (juce::int64) (minutesOfAudio * 60.0 * rate);
    int numBlocks = 0;

    while (position < totalSamples)
    {
        automateEverything (*plugin, random);

        if (random.nextInt (16) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        const auto n = random.nextInt ({ 64, maxBlock + 1 });
        ASSERT_TRUE (processBlockOf (*plugin, storage, n, midi, position, rate, random))
            << "non-finite output in block " << numBlocks << ", after " << (double) position / rate << " s";
        ++numBlocks;
    }

    plugin->releaseResources();
    std::cout << "[          ] automated " << numBlocks << " blocks, " << (double) position / rate / 3600.0 << " hours of audio\n";
}

TEST_P (HostBehaviour, GarbageAndTruncatedStatesChangeNothingThatAGoodStateRestores)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 1024);

    juce::Random random (77);
    juce::AudioBuffer<float> storage (2, 1024);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    // The host's changes reach the plug-in with the next block, and the state holds them after it.
    automateEverythingOnTheGrid (*plugin, random);
    ASSERT_TRUE (processBlockOf (*plugin, storage, 512, midi, position, 48000.0, random));
    juce::MemoryBlock goodState;
    plugin->getStateInformation (goodState);

    // What the host reads back once the good state is in: values on the plug-in's own grid.
    plugin->setStateInformation (goodState.getData(), (int) goodState.getSize());
    ASSERT_TRUE (processBlockOf (*plugin, storage, 512, midi, position, 48000.0, random));
    const auto goodValues = parameterValues (*plugin);
    const auto goodBytes = pluginBytesOf (GetParam(), goodState);
    ASSERT_GT (goodBytes.getSize(), 8u);

    // Random bytes in place of the plug-in's state, bytes of a real state cut at every length,
    // and a real state with bytes flipped here and there.
    std::vector<juce::MemoryBlock> damaged;

    for (int i = 0; i < 40; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 0, 2000 }));

        for (size_t b = 0; b < noise.getSize(); ++b)
            noise[b] = (char) random.nextInt (256);

        if (i % 4 == 0 && noise.getSize() >= 8)
            noise.copyFrom ("VC2!", 0, 4);

        damaged.push_back (noise);
    }

    for (size_t length = 0; length < goodBytes.getSize(); length += 7)
        damaged.emplace_back (goodBytes.getData(), length);

    // (Not in the JUCE VST3 wrapper's trailer: see the disabled test below.)
    const auto flippable = (int) goodBytes.getSize() - (GetParam() == BuiltFormat::vst3 ? wrapperTrailerSize : 0);

    for (int i = 0; i < 40; ++i)
    {
        auto flipped = goodBytes;

        for (int f = 0; f < 3; ++f)
            flipped[(size_t) random.nextInt (flippable)] ^= (char) (1 << random.nextInt (8));

        damaged.push_back (flipped);
    }

    for (const auto& bytes : damaged)
    {
        // Whatever the damage, the host goes on playing, and a good state brings everything back.
        const auto hostState = hostStateWithPluginBytes (GetParam(), goodState, bytes);
        ASSERT_GT (hostState.getSize(), 0u);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        ASSERT_TRUE (processBlockOf (*plugin, storage, 512, midi, position, 48000.0, random)) << "after " << bytes.getSize() << " state bytes";

        plugin->setStateInformation (goodState.getData(), (int) goodState.getSize());
        ASSERT_TRUE (processBlockOf (*plugin, storage, 512, midi, position, 48000.0, random));
        const auto restored = parameterValues (*plugin);

        for (int p = 0; p < numPluginParameters; ++p)
            ASSERT_NEAR (restored[(size_t) p], goodValues[(size_t) p], 1.0e-6f) << vexatone::parameterSpecs[(size_t) p].name;
    }

    // The host's own blob in pieces too: the host's parser refuses it, the plug-in never sees it.
    for (size_t length = 0; length < goodState.getSize(); length += 13)
    {
        plugin->setStateInformation (goodState.getData(), (int) length);
        ASSERT_TRUE (processBlockOf (*plugin, storage, 256, midi, position, 48000.0, random));
    }

    plugin->releaseResources();
}

// JUCE 7.0.5's VST3 wrapper (JuceVST3Component::setStateInformation) trusts the size in its
// trailer: a damaged size made it read far outside the state and crash the host. The bundle's
// wrapper carries a check (cmake/patches): a size that does not fit means no private data. Under
// AddressSanitizer a read outside the state fails this test even where a plain build survives it.
TEST_P (HostBehaviour, DamagedWrapperTrailerChangesNothing)
{
    if (GetParam() != BuiltFormat::vst3)
        GTEST_SKIP() << "the trailer is the VST3 wrapper's";

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::MemoryBlock goodState;
    plugin->getStateInformation (goodState);
    const auto before = parameterValues (*plugin);
    const auto goodBytes = pluginBytesOf (GetParam(), goodState);
    ASSERT_GT ((int) goodBytes.getSize(), wrapperTrailerSize);

    for (auto claimedSize : { (juce::uint64) 0x7fffffff, (juce::uint64) goodBytes.getSize() + 1, ~(juce::uint64) 0 })
    {
        auto damaged = goodBytes;
        const auto sizeField = juce::ByteOrder::swapIfBigEndian (claimedSize);
        damaged.copyFrom (&sizeField, (int) damaged.getSize() - wrapperTrailerSize, sizeof (sizeField));

        const auto hostState = hostStateWithPluginBytes (GetParam(), goodState, damaged);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_EQ (parameterValues (*plugin), before);
    }

    plugin->releaseResources();
}

namespace
{
/** A damaged form of the wrapper's trailer: the private data and the size field that claims it. */
struct DamagedTrailer
{
    const char* name;
    juce::MemoryBlock privateData;
    std::optional<juce::int64> sizeField; // the private data's own length when empty
};

void appendCompressedInt (juce::MemoryOutputStream& out, int value)
{
    out.writeCompressedInt (value);
}

/** The plug-in's bytes with the wrapper's trailer rebuilt around other private data. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& pluginBlob, const DamagedTrailer& trailer)
{
    juce::MemoryOutputStream out;
    out.write (pluginBlob.getData(), pluginBlob.getSize());
    out.writeInt64 (0);
    out.write (trailer.privateData.getData(), trailer.privateData.getSize());
    out.writeInt64 (trailer.sizeField.value_or ((juce::int64) trailer.privateData.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}
} // namespace

// Private data that fits inside the state but is not what the wrapper wrote: JUCE 7.0.5 parsed
// it with ValueTree::readFromData, which trusts every count in it (2^31 - 1 properties kept a
// restore busy for minutes; deep nesting overflows the stack). The bundle's wrapper takes only
// the exact bytes it writes (cmake/patches). Each damaged form returns at once and changes
// neither the bypass nor any parameter; the intact trailer still sets the bypass.
TEST_P (HostBehaviour, DamagedWrapperPrivateDataOpensAtOnceAndChangesNothing)
{
    if (GetParam() != BuiltFormat::vst3)
        GTEST_SKIP() << "the private data is the VST3 wrapper's";

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    auto* bypass = testing_support::findParameterNamed (*plugin, "Bypass");
    ASSERT_NE (bypass, nullptr);

    // Saved with the bypass on, then switched off: a restore that reads the private data turns it on.
    bypass->setValue (1.0f);
    juce::MemoryBlock goodState;
    plugin->getStateInformation (goodState);
    bypass->setValue (0.0f);
    const auto before = parameterValues (*plugin);

    const auto goodBytes = pluginBytesOf (GetParam(), goodState);
    ASSERT_GT ((int) goodBytes.getSize(), wrapperTrailerSize + 8);
    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, static_cast<const char*> (goodBytes.getData()) + goodBytes.getSize() - wrapperTrailerSize, sizeof (privateSize));
    privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);
    ASSERT_GT (privateSize, 0);
    ASSERT_LT (privateSize + wrapperTrailerSize + 8, (juce::int64) goodBytes.getSize());
    const auto privateStart = (size_t) ((juce::int64) goodBytes.getSize() - wrapperTrailerSize - privateSize);
    const juce::MemoryBlock goodPrivate (static_cast<const char*> (goodBytes.getData()) + privateStart, (size_t) privateSize);
    const juce::MemoryBlock pluginBlob (goodBytes.getData(), privateStart - 8);

    juce::Random random (31);
    juce::MemoryBlock noise (64);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    const juce::String treeName ("JUCEPrivateData");
    juce::MemoryOutputStream hugeProperties, hugeChildren, deep, otherProperty;
    hugeProperties.writeString (treeName);
    appendCompressedInt (hugeProperties, 0x7fffffff);
    hugeChildren.writeString (treeName);
    appendCompressedInt (hugeChildren, 0);
    appendCompressedInt (hugeChildren, 0x7fffffff);
    deep.writeString (treeName);

    for (int level = 0; level < 200000; ++level)
    {
        appendCompressedInt (deep, 0);
        appendCompressedInt (deep, 1);
        deep.writeString ("a");
    }

    juce::ValueTree renamed (treeName);
    renamed.setProperty ("Bypass", true, nullptr);
    renamed.setProperty ("Other", 1, nullptr);
    renamed.writeToStream (otherProperty);

    const auto stateLength = (juce::int64) (pluginBlob.getSize() + 8 + goodPrivate.getSize() + wrapperTrailerSize);
    const std::vector<DamagedTrailer> cases {
        { "random bytes", noise, {} },
        { "truncated value tree", juce::MemoryBlock (goodPrivate.getData(), goodPrivate.getSize() / 2), {} },
        { "deep nesting", deep.getMemoryBlock(), {} },
        { "2^31 - 1 properties", hugeProperties.getMemoryBlock(), {} },
        { "2^31 - 1 children", hugeChildren.getMemoryBlock(), {} },
        { "a property the wrapper never writes", otherProperty.getMemoryBlock(), {} },
        { "size field -1", goodPrivate, -1 },
        { "size field negative, state's length", goodPrivate, -stateLength },
        { "size field zero", goodPrivate, 0 },
        { "size field the state's length", goodPrivate, stateLength },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto hostState = hostStateWithPluginBytes (GetParam(), goodState, withTrailer (pluginBlob, c));
        ASSERT_GT (hostState.getSize(), 0u);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

        // Generous for a loaded machine: the damage used to take minutes (the figure is recorded).
        EXPECT_LT (elapsedMs, 2000.0);
        RecordProperty (juce::String (c.name).replaceCharacter (' ', '_').toStdString(), juce::String (elapsedMs, 2).toStdString());
        EXPECT_EQ (bypass->getValue(), 0.0f);
        EXPECT_EQ (parameterValues (*plugin), before);
    }

    // The intact trailer is still read: it brings the saved bypass back.
    plugin->setStateInformation (goodState.getData(), (int) goodState.getSize());
    EXPECT_EQ (bypass->getValue(), 1.0f);
    EXPECT_EQ (parameterValues (*plugin), before);

    plugin->releaseResources();
}

TEST_P (HostBehaviour, BlockSizesChangingOnEveryCallIncludingEmptyAndSingleSampleBlocks)
{
    constexpr int maxBlock = 1024;
    auto plugin = loadBuiltPlugin (44100.0, maxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, maxBlock);

    // Dry/wet at 0 passes the input through untouched, whatever the block size.
    parameterNamed (*plugin, "Dry/Wet").setValue (0.0f);

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (5);
    juce::int64 position = 0;

    const int fixedSizes[] { 0, 1, 0, 1, 2, 3, 5, 7, 1, 64, 1000, 1024, 0, 1023, 1, 17, 512, 0 };
    std::vector<int> sizes (std::begin (fixedSizes), std::end (fixedSizes));

    for (int i = 0; i < 600; ++i)
        sizes.push_back (random.nextInt (8) == 0 ? random.nextInt (3) : random.nextInt ({ 0, maxBlock + 1 }));

    for (auto n : sizes)
    {
        if (random.nextInt (10) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        fillInput (block, n, position, 44100.0, random);
        const juce::AudioBuffer<float> input (block);
        plugin->processBlock (block, midi);
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < n; ++s)
                ASSERT_EQ (block.getSample (ch, s), input.getSample (ch, s)) << "block of " << n << ", sample " << s;
    }

    // With the effect fully wet and every control moving, any block size still gives finite audio.
    for (auto n : sizes)
    {
        automateEverything (*plugin, random);
        ASSERT_TRUE (processBlockOf (*plugin, storage, n, midi, position, 44100.0, random)) << "block of " << n;
    }

    plugin->releaseResources();
}

TEST_P (HostBehaviour, SampleRatesFrom8kTo384kWithPrepareAndReleaseCycles)
{
    auto plugin = loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    auto& crush = parameterNamed (*plugin, "Crush");
    auto& dryWet = parameterNamed (*plugin, "Dry/Wet");

    juce::AudioBuffer<float> storage (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (8);

    for (auto rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                       176400.0, 192000.0, 352800.0, 384000.0, 44100.0, 8000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        plugin->prepareToPlay (rate, 512);
        juce::int64 position = 0;

        // Full crush quantises a constant 0.3 to 2^-1.5 at any rate.
        resetToDefaults (*plugin);
        crush.setValue (1.0f);
        dryWet.setValue (1.0f);

        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (storage.getWritePointer (ch), 0.3f, 512);

            plugin->processBlock (storage, midi);
        }

        EXPECT_NEAR (storage.getSample (0, 400), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);
        EXPECT_NEAR (storage.getSample (1, 400), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

        // Then every control on the move for a second of audio.
        while (position < (juce::int64) rate)
        {
            automateEverything (*plugin, random);
            ASSERT_TRUE (processBlockOf (*plugin, storage, 512, midi, position, rate, random));
        }

        plugin->releaseResources();
    }
}

TEST_P (HostBehaviour, ProcessingBeforePrepareIsHarmless)
{
    // A processor called before any prepareToPlay works (at 44.1 kHz): full crush quantises a
    // constant 0.3 to 2^-1.5, and a glitch event started by a note runs without harm.
    {
        // The processor holds its buffers inline (megabytes): always on the heap.
        auto owner = std::make_unique<KorvaxProcessor>();
        auto& processor = *owner;
        processor.setSlotValue (vexatone::Slot::crush, 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 256);

            processor.processBlock (buffer, midi);
        }

        EXPECT_NEAR (buffer.getSample (0, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (1, 200), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f);

        juce::Random random (1);
        juce::int64 position = 0;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        for (int block = 0; block < 50; ++block)
        {
            fillInput (buffer, 256, position, 44100.0, random);
            processor.processBlock (buffer, midi);
            midi.clear();
            ASSERT_TRUE (allFinite (buffer, 256));
        }

        EXPECT_FALSE (processor.isPrepared());
    }

    // A hosted instance called before prepareToPlay, and again after a release.
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<float> storage (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (2);
    juce::int64 position = 0;

    ASSERT_TRUE (processBlockOf (*plugin, storage, 256, midi, position, 48000.0, random));
    plugin->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (processBlockOf (*plugin, storage, 256, midi, position, 48000.0, random));
    plugin->releaseResources();
    ASSERT_TRUE (processBlockOf (*plugin, storage, 256, midi, position, 48000.0, random));
}

TEST_P (HostBehaviour, InstancesAndEditorsCreatedAndDestroyedRepeatedly)
{
    juce::AudioBuffer<float> storage (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);
    juce::int64 position = 0;

    // Hosted instances: opening a project, scanning, undoing an insert.
    for (int i = 0; i < 12; ++i)
    {
        auto plugin = loadBuiltPlugin (i % 2 == 0 ? 44100.0 : 96000.0, 256);
        ASSERT_NE (plugin, nullptr);

        if (i % 3 != 0)
        {
            plugin->prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 256);
            automateEverything (*plugin, random);
            ASSERT_TRUE (processBlockOf (*plugin, storage, 256, midi, position, 48000.0, random));
        }

        if (i % 4 == 1)
            plugin->releaseResources();
    }

    // Editors open and close on a processor that keeps playing, as a user clicks the insert;
    // a hosted editor needs a display, so this one is made on the processor directly.
    auto owner = std::make_unique<KorvaxProcessor>();
    auto& processor = *owner;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        fillInput (buffer, 256, position, 48000.0, random);
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer, 256));

        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // A processor destroyed while its editor has just gone, with nothing left behind.
    for (int i = 0; i < 4; ++i)
    {
        auto shortLived = std::make_unique<KorvaxProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (shortLived->createEditorIfNeeded());
        shortLived->editorBeingDeleted (editor.get());
        editor.reset();
        shortLived.reset();
    }
}

TEST_P (HostBehaviour, LayoutsSwitchedBetweenMonoAndStereo)
{
    auto plugin = loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    // Stereo in with mono out is refused and leaves the layout as it was.
    EXPECT_FALSE (plugin->setBusesLayout (layoutOf (stereo, mono)));
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    juce::MidiBuffer midi;
    juce::Random random (11);
    auto& crush = parameterNamed (*plugin, "Crush");

    for (int round = 0; round < 6; ++round)
    {
        const auto useMono = round % 2 == 0;
        SCOPED_TRACE (useMono ? "mono" : "stereo");

        // An LV2 declares its ports once, two in and two out: its host refuses a mono layout
        // and keeps the stereo one. (Mono reaches the processor through the VST3.)
        if (useMono && GetParam() == BuiltFormat::lv2)
        {
            EXPECT_FALSE (plugin->setBusesLayout (layoutOf (mono, mono)));
            EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
            continue;
        }

        ASSERT_TRUE (plugin->setBusesLayout (useMono ? layoutOf (mono, mono) : layoutOf (stereo, stereo)));
        const auto channels = useMono ? 1 : 2;
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), channels);
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), channels);

        plugin->prepareToPlay (48000.0, 512);

        // Full crush quantises 0.3 to 2^-1.5 on every channel the layout has.
        resetToDefaults (*plugin);
        crush.setValue (1.0f);
        parameterNamed (*plugin, "Dry/Wet").setValue (1.0f);
        juce::AudioBuffer<float> buffer (channels, 512);

        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 512);

            plugin->processBlock (buffer, midi);
        }

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 300), 1.0f / std::pow (2.0f, 1.5f), 1.0e-5f) << "channel " << ch;

        juce::int64 position = 0;

        for (int block = 0; block < 40; ++block)
        {
            automateEverything (*plugin, random);
            ASSERT_TRUE (processBlockOf (*plugin, buffer, 512, midi, position, 48000.0, random));
        }

        plugin->releaseResources();
    }

    // An output without an input (a generator slot) is accepted too, where the ports can change.
    EXPECT_EQ (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::disabled(), stereo)), GetParam() == BuiltFormat::vst3);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostBehaviour, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2),
                          testing_support::formatCaseName);
