#include "services/StateReader.h"

#include <algorithm>
#include <limits>

namespace
{
/** The parse itself, with three checks first: JUCE's XML parser reads past the end of its text
    when the text is not valid UTF-8, so a crafted state could crash the host, it accepts text that
    stops inside the element, and it never returns from some damaged texts. */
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

std::unique_ptr<juce::XmlElement> StateReader::read (const void* data, int sizeInBytes)
{
    auto state = parseStateBlob (data, sizeInBytes);

    // Letter case is ignored, as hasTagName does, but without its debug assertion: a state
    // file from outside is not a programming error.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (stateTagName))
        return {};

    return state;
}

std::unique_ptr<juce::XmlElement> StateReader::read (const juce::MemoryBlock& blob)
{
    if (blob.getSize() > (size_t) std::numeric_limits<int>::max())
        return {};

    return read (blob.getData(), (int) blob.getSize());
}
