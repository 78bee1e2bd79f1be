#include "engine/KorvaxProcessor.h"

#include "services/KeyProtection.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier stateTag { "KorvaxState" };
const juce::Identifier apiKeyAttribute { "apiKey" };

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

/** getXmlFromBinary's rules (more than 8 bytes, the magic number, a length field above 0, the
    text is the smaller of that length and what is there), with three checks before the parser:
    JUCE's XML parser reads past the end of its text when the text is not valid UTF-8, so a
    crafted state could crash the host, it accepts text that stops inside the element, and it
    never returns from some damaged texts. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto* end = text + std::min (sizeInBytes - 8, declaredLength);

    // A juce::String ends at the first zero byte, so the parser never sees what follows one.
    const auto length = (int) (std::find (text, end, '\0') - text);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    const auto xmlText = juce::String::fromUTF8 (text, length);

    // The parser returns an element that the end of the text cut off as if it were whole, down
    // to half an attribute value; a blob cut short must change nothing, so it has to end a tag.
    if (! xmlText.trimEnd().endsWithChar ('>'))
        return {};

    // The parser loops for ever on a processing instruction inside an element that text follows
    // (it skips the instruction, sees text, rolls back before the instruction to read it, stops
    // at its '<'). A state holds one, the declaration at the start; any other means damage.
    if (xmlText.indexOf (1, "<?") >= 0)
        return {};

    return juce::parseXML (xmlText);
}
} // namespace

void KorvaxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);

    for (int i = 0; i < vexatone::numSlots; ++i)
        state.setAttribute (slotAttribute (i), (double) slot (i));

    state.setAttribute (apiKeyAttribute, KeyProtection::protect (getApiKey()));

    copyXmlToBinary (state, destData);
}

void KorvaxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = parseStateBlob (data, sizeInBytes);

    // Letter case is ignored, as hasTagName does, but without its debug assertion: a state
    // file from outside is not a programming error.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (stateTag.toString()))
        return;

    for (int i = 0; i < vexatone::numSlots; ++i)
    {
        auto value = (float) state->getDoubleAttribute (slotAttribute (i), (double) slot (i));

        // "nan" and "inf" read as numbers, and a huge value narrows to infinity; neither can
        // reach the signal path, so they count as text that is no number, which reads as 0.
        if (! std::isfinite (value))
            value = 0.0f;

        storeSlot (i, value);
        pushSlotToParameter (i, value);
    }

    const auto key = KeyProtection::unprotect (state->getStringAttribute (apiKeyAttribute));
    setApiKey (survivesUtf8 (key) ? key : juce::String());

    if (isPrepared())
    {
        updateMetaFilter();
        updateSpatialFilters();
    }
}
