#pragma once

#include <juce_core/juce_core.h>

/**
    The stored form of the assistant key. A saved state travels between machines, projects and
    backups, so the key is sealed with a secret that only the current user holds, and written as
    text with a prefix that a plain key never starts with.

    protect ("") is "", and unprotect of a value without the prefix is that value itself, so
    states that hold a plain key still load. A prefixed value that cannot be opened (another user
    or machine, tampering, bad text) gives an empty key. Message thread (or any one thread).
*/
class KeyProtection
{
public:
    /** Marks the protected form; the version digit lets a later scheme sit next to this one. */
    static constexpr const char* storedPrefix = "vxk1:";

    /** The stored form of a key; empty when the key is empty or cannot be protected here, so a
        key is never written in the clear. */
    static juce::String protect (const juce::String& plainKey);

    /** The key back from its stored form; empty when a protected value cannot be opened. */
    static juce::String unprotect (const juce::String& storedKey);

    static bool isProtectedForm (const juce::String& storedKey);

    /** Where the per-user secret lives on platforms that keep one in a file. Defaults to the
        user's application data folder for Vexatone; tests point it at a folder of their own. */
    static void setSecretFolder (const juce::File& folder);
    static juce::File getSecretFolder();
    static juce::File getDefaultSecretFolder();
};
