#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
/** A saved-state blob around any XML text, laid out as the processor writes it: "VC2!", the
    text's length with its terminator as a little-endian int, the text and a zero byte. */
inline juce::MemoryBlock stateBlobOf (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) xml.getNumBytesAsUTF8() + 1);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace testing_support
