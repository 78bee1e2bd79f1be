#pragma once

#include "services/AssistantSettings.h"

#include <juce_core/juce_core.h>

/**
    The assistant's per-user settings: the Ollama server's address and model. They describe
    this user's machine rather than a project, so they live in a small file beside the
    key-protection secret and never in the saved state.

    The file is plain "name=value" lines. A missing, unreadable or oversized file, and any value
    that is not usable, leaves the defaults in place. Message thread (or any one thread).
*/
class AssistantSettingsFile
{
public:
    static constexpr const char* fileName = "assistant.settings";

    /** Larger files are not read: the two settings fit in far less. */
    static constexpr juce::int64 maxFileBytes = 16384;
    static constexpr int maxAddressLength = 2048;
    static constexpr int maxModelLength = 256;

    /** In the key-protection secret's folder (KeyProtection::getSecretFolder). */
    static juce::File getFile();

    /** Replaces the Ollama address and model in settings with those the file holds. */
    static void load (AssistantSettings& settings);

    /** Writes the Ollama address and model. Empty on success, else a ready-to-show message. */
    static juce::String save (const AssistantSettings& settings);

    /** An address as the settings take it (scheme, host and port, no trailing slash), or empty
        when the text is not an http:// or https:// address. */
    static juce::String normaliseAddress (const juce::String& text);

    /** A model name as the settings take it (trimmed), or empty when it is not usable. */
    static juce::String normaliseModel (const juce::String& text);
};
