/*
 * Seals a key into prefixed Base64 text for storage and opens it again. Both directions fetch the
 * secret folder from one mutex-guarded, process-wide setting at each call, so a new folder applies
 * from the next call. A failure either way gives an empty string.
 */
#include "services/KeyProtection.h"

#include "services/UserDataProtection.h"

#include <mutex>

namespace
{
struct SecretFolderSetting
{
    std::mutex lock;
    juce::File folder;
};

SecretFolderSetting& secretFolderSetting()
{
    static SecretFolderSetting setting;
    return setting;
}

constexpr int prefixLength = 5;
} // namespace

juce::String KeyProtection::protect (const juce::String& plainKey)
{
    if (plainKey.isEmpty())
        return {};

    // The byte count leaves out the terminating zero, so unprotect has to pass the size when it
    // rebuilds the string.
    const juce::MemoryBlock plain (plainKey.toRawUTF8(), plainKey.getNumBytesAsUTF8());
    juce::MemoryBlock sealed;

    // Without a secret the key is left out rather than written in the clear.
    if (! UserDataProtection::seal (plain, sealed, getSecretFolder()))
        return {};

    return juce::String (storedPrefix) + juce::Base64::toBase64 (sealed.getData(), sealed.getSize());
}

juce::String KeyProtection::unprotect (const juce::String& storedKey)
{
    // Text without the prefix comes back unchanged, so a key stored in the clear still reads.
    if (! isProtectedForm (storedKey))
        return storedKey;

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, storedKey.substring (prefixLength)))
        return {};

    juce::MemoryBlock plain;

    if (! UserDataProtection::open (decoded.getMemoryBlock(), plain, getSecretFolder()))
        return {};

    const auto* text = static_cast<const char*> (plain.getData());
    const auto size = (int) plain.getSize();

    if (size == 0 || ! juce::CharPointer_UTF8::isValidString (text, size))
        return {};

    return juce::String::fromUTF8 (text, size);
}

bool KeyProtection::isProtectedForm (const juce::String& storedKey)
{
    // unprotect cuts prefixLength characters: with 5, decoding starts at index 5, the first Base64
    // character.
    static_assert (prefixLength == std::char_traits<char>::length (storedPrefix), "prefix length");
    return storedKey.startsWith (storedPrefix);
}

void KeyProtection::setSecretFolder (const juce::File& folder)
{
    auto& setting = secretFolderSetting();
    const std::lock_guard<std::mutex> lock (setting.lock);
    setting.folder = folder;
}

juce::File KeyProtection::getSecretFolder()
{
    auto& setting = secretFolderSetting();
    const std::lock_guard<std::mutex> lock (setting.lock);
    // Setting an empty juce::File brings the default back; the result is copied under the lock.
    return setting.folder == juce::File() ? getDefaultSecretFolder() : setting.folder;
}

juce::File KeyProtection::getDefaultSecretFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vexatone");
}
