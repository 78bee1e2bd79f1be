#pragma once

#include <juce_core/juce_core.h>

namespace vexatone
{
/** JSON::parse, except that text nested deep enough to crash JUCE's recursive parser counts as
    not JSON (a void value). */
juce::var parseAssistantJson (const juce::String& text);

/** The object a model's text carries: the span from its first "{" to its last "}", parsed (the
    first complete object in it). Void when there is none. */
juce::var findReplyObject (const juce::String& modelText);

/** How many of the reply keys the model's text sets: 0 means the reply changes nothing. */
int countReplySettings (const juce::String& modelText);
} // namespace vexatone
