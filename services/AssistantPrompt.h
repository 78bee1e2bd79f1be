#pragma once

#include <juce_core/juce_core.h>

namespace vexatone
{
/** What the assistant asks the language model: the description between single quotes, inserted
    unchanged, and the reply keys with the ranges of the parameters they set. */
juce::String makeAssistantPrompt (const juce::String& description);
} // namespace vexatone
