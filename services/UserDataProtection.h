#pragma once

#include <juce_core/juce_core.h>

/**
    The platform's per-user protection of small secrets, as bytes in and bytes out.

    On Linux, where no such service can be relied on, the bytes are sealed (authenticated
    encryption) with a random per-user secret kept in a file that only the user can read,
    created on first use in the given folder.
*/
class UserDataProtection
{
public:
    /** Seals plain into sealed; false when no secret can be had. The same bytes under the same
        secret always seal to the same result (the nonce is derived from them, not drawn). */
    static bool seal (const juce::MemoryBlock& plain, juce::MemoryBlock& sealed, const juce::File& secretFolder);

    /** Opens what seal produced; false when it was sealed elsewhere, altered, or there is no
        secret (opening never creates one). */
    static bool open (const juce::MemoryBlock& sealed, juce::MemoryBlock& plain, const juce::File& secretFolder);

    /** Name of the secret file inside the folder. */
    static constexpr const char* secretFileName = "key-protection.secret";
};
