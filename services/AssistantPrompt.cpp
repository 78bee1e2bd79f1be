#include "services/AssistantPrompt.h"

#include "engine/ParameterTable.h"

namespace vexatone
{
namespace
{
    /** "0-1" for a range of positive numbers; "-12 to 12" where a minus sign would read as the dash. */
    juce::String rangeText (const ParameterSpec& spec)
    {
        const auto separator = spec.minValue < 0.0f ? " to " : "-";
        return juce::String (spec.minValue) + separator + juce::String (spec.maxValue);
    }

    juce::String keyList()
    {
        juce::StringArray keys;

        for (const auto& key : assistantKeys)
            keys.add (juce::String (key.name) + " (" + rangeText (parameterSpecFor (key.slot)) + ")");

        return keys.joinIntoString (", ");
    }
} // namespace

juce::String makeAssistantPrompt (const juce::String& description)
{
    return "You are a DSP plugin assistant. Create parameters for: '" + description
           + "'. Reply ONLY with a valid JSON object. Keys: " + keyList() + ".";
}
} // namespace vexatone
