#include "engine/FactoryPresets.h"
#include "engine/KorvaxProcessor.h"

#include "services/KeyProtection.h"
#include "services/StateReader.h"

#include <cmath>

namespace
{
const juce::Identifier stateTag { StateReader::stateTagName };
const juce::Identifier apiKeyAttribute { "apiKey" };
const juce::Identifier versionAttribute { "version" };
const juce::Identifier programAttribute { "program" };
const juce::Identifier presetAttribute { "preset" };

juce::String slotAttribute (int slot)
{
    return "p" + juce::String (slot);
}

/** True when the text comes back unchanged from its own UTF-8, as a saved key must. A damaged
    character reference in a state can make JUCE's XML parser return text that does not: a
    character beyond Unicode, or one over-long encoding; such a key would change at the next save. */
bool survivesUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = (int) text.getNumBytesAsUTF8();
    return juce::CharPointer_UTF8::isValidString (bytes, numBytes) && juce::String::fromUTF8 (bytes, numBytes) == text;
}
} // namespace

void KorvaxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);

    for (int i = 0; i < vexatone::numSlots; ++i)
        state.setAttribute (slotAttribute (i), (double) slot (i));

    state.setAttribute (versionAttribute, vexatone::currentStateVersion);

    // Where the sound came from, so the header and the host's program list show it again.
    state.setAttribute (programAttribute, getCurrentProgram());

    if (const auto preset = getPresetName(); preset.isNotEmpty())
        state.setAttribute (presetAttribute, preset);

    state.setAttribute (apiKeyAttribute, KeyProtection::protect (getApiKey()));

    copyXmlToBinary (state, destData);
}

void KorvaxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = StateReader::read (data, sizeInBytes);

    if (state == nullptr)
        return;

    // A state without a version predates the attribute: version 1.
    const auto version = state->getIntAttribute (versionAttribute, 1);

    for (int i = 0; i < vexatone::numSlots; ++i)
    {
        // A slot the state's version did not store yet takes what its table says such a state
        // gets, so an old project keeps its sound; a slot that is just missing keeps its value.
        const auto& spec = vexatone::slotSpecFor (i);
        const auto fallback = version < spec.sinceVersion ? spec.olderStateDefault : slot (i);
        auto value = (float) state->getDoubleAttribute (slotAttribute (i), (double) fallback);

        // "nan" and "inf" read as numbers, and a huge value narrows to infinity; neither can
        // reach the signal path, so they count as text that is no number, which reads as 0.
        if (! std::isfinite (value))
            value = 0.0f;

        storeSlot (i, value);
        // Every parameter is told, so a host's own copy of it reads exactly the restored value.
        pushSlotToParameter (i, value, true);
    }

    // The program is named, not applied: the slots above are the sound. A state without one
    // keeps the program in force.
    if (const auto program = state->getIntAttribute (programAttribute, -1); juce::isPositiveAndBelow (program, FactoryPresets::numPresets))
    {
        currentProgram.store (program, std::memory_order_relaxed);
        programChangeNotifier.post();
    }

    const auto preset = state->getStringAttribute (presetAttribute);
    setPresetName (survivesUtf8 (preset) && preset.length() <= 64 ? preset : juce::String());

    const auto key = KeyProtection::unprotect (state->getStringAttribute (apiKeyAttribute));
    setApiKey (survivesUtf8 (key) ? key : juce::String());
}
