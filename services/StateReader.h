#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The one reader of saved-state blobs: the processor's restore, the render tool's --state and
    the fuzz targets all go through it, so a guard added here protects every one of them.

    Follows getXmlFromBinary's rules (more than 8 bytes, the "VC2!" magic number, a length field
    above 0, the text is the smaller of that length and what is there), with the checks that keep
    JUCE's XML parser away from texts it reads past the end of, accepts when cut short, or never
    returns from. Any thread; no state of its own.
*/
class StateReader
{
public:
    static constexpr const char* stateTagName = "KorvaxState";

    /** The state element of a blob, or nullptr when the blob is unusable or its element has
        another tag (letter case ignored, as hasTagName does). */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** The same for a blob in memory; blobs of 2 GB or more are unusable. */
    static std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& blob);
};
