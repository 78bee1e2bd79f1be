// The factory bank as hosts meet it: the processor's program list, what selecting a program
// does to the working values and the sound, and the same list through the built VST3 and LV2.

#include "engine/KorvaxProcessor.h"

#include "common/StateBlob.h"

#include "BuiltPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <set>

using namespace vexatone;
using testing_support::BuiltFormat;

namespace
{
/** The state a host would store for these working values. */
juce::MemoryBlock stateBlobOfSlots (const std::array<float, numSlots>& values)
{
    // The blob is built by hand, one attribute per slot from "p0" up, instead of being taken from
    // a processor. The restore it feeds is therefore checked against the plain slot values and not
    // against the processor's own saving.
    juce::XmlElement state ("KorvaxState");

    for (int i = 0; i < numSlots; ++i)
        state.setAttribute ("p" + juce::String (i), (double) values[(size_t) i]);

    state.setAttribute ("apiKey", juce::String());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

// Copies the slots into an array so that two processors, or one before and after a call, compare
// with a single ==. That comparison is exact, with no tolerance for rounding.
std::array<float, numSlots> slotsOf (const KorvaxProcessor& processor)
{
    std::array<float, numSlots> values {};

    for (int i = 0; i < numSlots; ++i)
        values[(size_t) i] = processor.getSlotValue (i);

    return values;
}

/** One second of seeded stereo noise at 48 kHz with a note at 0.1 s, through a processor set
    to the program; the random generator is seeded too, so a run is repeatable. */
juce::AudioBuffer<float> renderProgram (int program)
{
    constexpr double rate = 48000.0;
    // 48000 / 256 is 187.5, so 188 is the first whole number of blocks to cover the second: 48128
    // samples.
    constexpr int blockSize = 256, numBlocks = 188;

    auto processor = std::make_unique<KorvaxProcessor>();
    processor->setRandomSeed (99);
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    // The program is set before the first block, so no part of the render is made with the default
    // settings.
    processor->setCurrentProgram (program);

    juce::Random noise (7);
    juce::AudioBuffer<float> output (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        // Both channels draw from the one generator, 256 values for the left and then the next 256
        // for the right, so they carry different noise. The draw order is the same for every
        // program, which keeps the input identical between renders. Samples lie between -0.4 and
        // 0.4.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.4f * (2.0f * noise.nextFloat() - 1.0f));

        juce::MidiBuffer midi;

        // Block 19 starts at sample 19 * 256 = 4864, which is 0.101 s. The MIDI buffer is new for
        // each block, so the note is sent once.
        if (b == 19)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        // The processor works in place: the block holds the noise before the call and the output
        // after it, so it has to be copied out before the next pass overwrites it.
        processor->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    return output;
}

// Root mean square of the sample differences over all channels together. The loops are sized by
// the first buffer, so the second must have at least as many channels and samples, and the first
// must not be empty or the mean divides by zero.
float rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = (double) a.getSample (ch, i) - (double) b.getSample (ch, i);
            sum += d * d;
        }

    return (float) std::sqrt (sum / (double) (a.getNumChannels() * a.getNumSamples()));
}
} // namespace

//==============================================================================
TEST (FactoryPrograms, ABankOfNamedProgramsWithDefaultFirst)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    const auto count = processor->getNumPrograms();

    EXPECT_GE (count, 8);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    std::set<juce::String> names;

    for (int i = 0; i < count; ++i)
    {
        const auto name = processor->getProgramName (i);
        EXPECT_TRUE (name.isNotEmpty()) << i;
        EXPECT_EQ (name, name.trim()) << i;
        // The set drops duplicates, so two names that differ only in case leave it smaller than
        // the count checked below. Lookup by name ignores case too and could not tell such a pair
        // apart.
        names.insert (name.toLowerCase());

        // The LV2 manifest carries the names as they are, inside quotes.
        EXPECT_FALSE (name.containsAnyOf ("\"\\\n\r")) << name;
    }

    EXPECT_EQ ((int) names.size(), count) << "program names must differ (letter case ignored)";

    for (auto outside : { -1, count, 1000 })
        EXPECT_EQ (processor->getProgramName (outside), juce::String()) << outside;
}

TEST (FactoryPrograms, DefaultHoldsTheSettingsOfAFreshProcessor)
{
    auto fresh = std::make_unique<KorvaxProcessor>();
    auto processor = std::make_unique<KorvaxProcessor>();

    // Moving to another program first, and checking that the slots really moved, gives the return
    // to program 0 something to undo.
    processor->setCurrentProgram (3);
    EXPECT_NE (slotsOf (*processor), slotsOf (*fresh));

    processor->setCurrentProgram (0);
    EXPECT_EQ (slotsOf (*processor), slotsOf (*fresh));

    for (auto* parameter : processor->getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);

    // The saved states are compared byte for byte, which also covers whatever they store besides
    // the slots.
    juce::MemoryBlock freshState, state;
    fresh->getStateInformation (freshState);
    processor->getStateInformation (state);
    EXPECT_EQ (state, freshState);
}

TEST (FactoryPrograms, SelectingAProgramSetsEverySlotAsAStateRestoreDoes)
{
    const auto count = FactoryPresets::numPresets;

    for (int program = 0; program < count; ++program)
    {
        SCOPED_TRACE (FactoryPresets::getName (program));
        const auto values = FactoryPresets::getSlotValues (program);

        auto selected = std::make_unique<KorvaxProcessor>();
        // The key is set before the program is selected, so the check further down shows that the
        // selection leaves it alone.
        selected->setApiKey ("kept-key");
        selected->prepareToPlay (48000.0, 256);
        selected->setCurrentProgram (program);
        EXPECT_EQ (selected->getCurrentProgram(), program);

        auto restored = std::make_unique<KorvaxProcessor>();
        const auto blob = stateBlobOfSlots (values);
        restored->setStateInformation (blob.getData(), (int) blob.getSize());

        // Every slot and every parameter as the restore has them; the key is not a setting.
        EXPECT_EQ (slotsOf (*selected), slotsOf (*restored));

        for (int p = 0; p < numHostParameters; ++p)
            EXPECT_EQ (selected->getParameters()[p]->getValue(), restored->getParameters()[p]->getValue()) << p;

        EXPECT_EQ (selected->getApiKey(), "kept-key");

        // The parameters hold the values, so the next block keeps them (snapped to their grid).
        juce::AudioBuffer<float> buffer (2, 256);
        // A new AudioBuffer does not clear its samples, so the silence has to be written.
        buffer.clear();
        juce::MidiBuffer midi;
        selected->processBlock (buffer, midi);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto* parameter = selected->getParameterForSlot (slot);
            // A slot with a parameter is expected back after a round trip through the normalised 0
            // to 1 value, which rounds it to the parameter's step. A slot without one is expected
            // exactly as the bank stores it.
            auto expected = parameter != nullptr ? parameter->convertFrom0to1 (parameter->convertTo0to1 (values[(size_t) slot]))
                                                 : values[(size_t) slot];

            // A division sets the rate from the tempo: the own tempo here, with no host.
            const auto division = (int) values[(size_t) Slot::division];

            // Tempo / 60 gives beats per second, and dividing by the beats in one division gives
            // Hz: at 120 BPM, a division of half a beat gives 120 / 60 / 0.5 = 4 Hz. At division 0
            // the stored rate stands.
            if (slot == Slot::rate && division > 0)
                expected = values[(size_t) Slot::ownTempo] / 60.0f / divisionBeats[division];

            EXPECT_NEAR (selected->getSlotValue (slot), expected, 1.0e-4f) << "slot " << slot;
        }
    }
}

TEST (FactoryPrograms, AnIndexOutsideTheBankChangesNothing)
{
    auto processor = std::make_unique<KorvaxProcessor>();
    // Starting from program 4 and not 0 means that a fall back to the default program would show
    // as a change.
    processor->setCurrentProgram (4);
    const auto before = slotsOf (*processor);

    for (auto outside : { -1, FactoryPresets::numPresets, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        processor->setCurrentProgram (outside);
        EXPECT_EQ (slotsOf (*processor), before) << outside;
        EXPECT_EQ (processor->getCurrentProgram(), 4) << outside;
    }
}

TEST (FactoryPrograms, EveryProgramDiffersFromEveryOtherInItsSlotsAndItsSound)
{
    const auto count = FactoryPresets::numPresets;
    std::vector<juce::AudioBuffer<float>> renders;

    for (int program = 0; program < count; ++program)
    {
        renders.push_back (renderProgram (program));
        // This reference is good only until the next push_back, which may move the buffers, so it
        // stays inside one pass of the loop.
        const auto& output = renders.back();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto range = output.findMinMax (ch, 0, output.getNumSamples());
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << FactoryPresets::getName (program);
            // The input is about 0.23 RMS, so this floor lies some 27 dB below it and catches a
            // program that comes out almost silent.
            EXPECT_GT (output.getRMSLevel (ch, 0, output.getNumSamples()), 0.01f) << FactoryPresets::getName (program);
        }
    }

    auto closest = std::numeric_limits<float>::max();
    juce::String closestPair;

    for (int a = 0; a < count; ++a)
    {
        // Starting at a + 1 takes each pair once and never sets a program against itself; 12
        // programs would make 66 pairs.
        for (int b = a + 1; b < count; ++b)
        {
            SCOPED_TRACE (juce::String (FactoryPresets::getName (a)) + " against " + FactoryPresets::getName (b));
            EXPECT_NE (FactoryPresets::getSlotValues (a), FactoryPresets::getSlotValues (b));

            // A tenth of the noise's own level (0.23 RMS) at least: an audible difference.
            const auto difference = rmsDifference (renders[(size_t) a], renders[(size_t) b]);
            EXPECT_GT (difference, 0.023f);

            if (difference < closest)
            {
                closest = difference;
                closestPair = juce::String (FactoryPresets::getName (a)) + " / " + FactoryPresets::getName (b);
            }
        }
    }

    // Printed on a passing run too, to show how much room the closest pair has above the 0.023
    // limit.
    std::cout << "[          ] closest pair of programs: " << closestPair << ", " << closest << " RMS apart\n";
}

TEST (FactoryPrograms, FoundByNumberOrName)
{
    EXPECT_EQ (FactoryPresets::find ("0"), 0);
    EXPECT_EQ (FactoryPresets::find (" 11 "), 11);
    EXPECT_EQ (FactoryPresets::find ("default"), 0);
    EXPECT_EQ (FactoryPresets::find ("  TRANCE gate"), FactoryPresets::find ("Trance Gate"));
    // The comparison above would also hold if both lookups returned -1; this rules that out.
    EXPECT_GT (FactoryPresets::find ("Trance Gate"), 0);

    // A number past the bank, a sign, a fraction, hex, an overflowing number and part of a name
    // must all miss. Because "16" is in the list and " 11 " is found above, this test fits a bank
    // of 12 to 16 programs.
    for (const auto* missing : { "", "  ", "16", "-1", "99999999999999999999", "1.5", "Trance", "0x1" })
        EXPECT_EQ (FactoryPresets::find (missing), -1) << missing;
}

//==============================================================================
class HostedPrograms : public ::testing::TestWithParam<BuiltFormat>
{
};

TEST_P (HostedPrograms, TheHostListsTheBankAndSelectingAProgramSetsItsParameters)
{
    auto plugin = testing_support::loadBuiltPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    const auto count = FactoryPresets::numPresets;
    ASSERT_EQ (plugin->getNumPrograms(), count);

    // A VST3 program list keeps the bank's order; LV2 presets are a set, which JUCE's LV2 host
    // lists in an order of its own. So the host's index of a program is found by its name.
    juce::StringArray hostNames;

    for (int i = 0; i < count; ++i)
        hostNames.add (plugin->getProgramName (i));

    for (int i = 0; i < count; ++i)
    {
        const juce::String name (FactoryPresets::getName (i));
        EXPECT_TRUE (hostNames.contains (name)) << name;

        // LV2 hosts list presets in their own order.
        if (GetParam() == BuiltFormat::vst3)
        {
            EXPECT_EQ (hostNames[i], name);
        }
    }

    auto* rate = testing_support::findParameterNamed (*plugin, "Rate");
    auto* mode = testing_support::findParameterNamed (*plugin, "Mode");
    auto* freeze = testing_support::findParameterNamed (*plugin, "Freeze");
    ASSERT_TRUE (rate != nullptr && mode != nullptr && freeze != nullptr);

    const auto program = FactoryPresets::find ("Trance Gate");
    const auto values = FactoryPresets::getSlotValues (program);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    const auto hostIndex = hostNames.indexOf (FactoryPresets::getName (program));
    // indexOf gives -1 for a name the host does not list, and the test must stop before selecting
    // that.
    ASSERT_GE (hostIndex, 0);
    plugin->setCurrentProgram (hostIndex);

    // The plug-in tells the host from the message thread; the host's parameters follow.
    for (int i = 0; i < 4; ++i)
    {
        // Each round runs one audio block and then up to 100 ms of messages, so this one thread
        // plays both the audio and the message thread. The buffer is cleared again because the
        // previous block left its output in it.
        buffer.clear();
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    EXPECT_EQ (plugin->getCurrentProgram(), hostIndex);
    // The host sees normalised values. Rate is expected to run linearly from 0.1 to 10, so 4 Hz
    // would read (4 - 0.1) / 9.9 = 0.394. Mode is divided by its highest index, 5, so mode 2 would
    // read 0.4.
    EXPECT_NEAR (rate->getValue(), (values[(size_t) Slot::rate] - 0.1f) / 9.9f, 1.0e-3f);
    EXPECT_NEAR (mode->getValue(), values[(size_t) Slot::mode] / 5.0f, 1.0e-3f);
    // This relies on the Trance Gate program having freeze on; changing that in the bank means
    // changing this line.
    EXPECT_EQ (freeze->getValue(), 1.0f);

    plugin->releaseResources();
}

// Runs each HostedPrograms test once per format, with the format's name as the suffix of the case.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedPrograms, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2),
                          testing_support::formatCaseName);
