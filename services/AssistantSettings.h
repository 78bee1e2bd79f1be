#pragma once

#include <juce_core/juce_core.h>

/** Where the assistant reaches its two language-model services, and how long it may wait.
    The defaults are the public Gemini host and a local Ollama server; tests and tools point
    them at a loopback server instead. */
struct AssistantSettings
{
    static constexpr const char* defaultOllamaAddress = "http://127.0.0.1:11434";
    static constexpr const char* defaultOllamaModel = "gemma4:31b";

    /** Scheme and host of the Gemini service, without a trailing slash. */
    juce::String geminiHost { "https://generativelanguage.googleapis.com" };

    /** Scheme, host and port of the Ollama server, without a trailing slash. */
    juce::String ollamaAddress { defaultOllamaAddress };

    /** The model the Ollama server is asked to run (empty means this default). */
    juce::String ollamaModel { defaultOllamaModel };

    /** Limit for connecting, and for a reply that stalls once connected (at least 1 ms: none
        at all would let a silent server hold the worker for good). */
    int connectionTimeoutMs = 30000;

    /** Limit for a whole request, from connecting to the last byte of the reply (at least 1 ms).
        The connection limit alone does not end a reply that keeps coming slowly. */
    int totalTimeoutMs = 120000;
};
