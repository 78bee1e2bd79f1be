#include "services/AssistantReply.h"

#include "engine/ParameterTable.h"

namespace vexatone
{
namespace
{
    /** Far deeper than any reply needs, far shallower than what overflows the stack of JUCE's
        recursive parser. */
    constexpr int maxJsonDepth = 512;

    /** True when the JSON value at the start of the text nests deeper than maxJsonDepth. Scanning
        stops where that first value closes, as the parser does. */
    bool nestsTooDeep (const juce::String& text)
    {
        int depth = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxJsonDepth)
                    return true;
            }
            else if (c == '}' || c == ']')
            {
                if (--depth <= 0)
                    return false;
            }
        }

        return false;
    }
} // namespace

juce::var parseAssistantJson (const juce::String& text)
{
    return nestsTooDeep (text) ? juce::var() : juce::JSON::parse (text);
}

juce::var findReplyObject (const juce::String& modelText)
{
    const auto first = modelText.indexOfChar ('{');
    const auto last = modelText.lastIndexOfChar ('}');

    if (first < 0 || last <= first)
        return {};

    auto reply = parseAssistantJson (modelText.substring (first, last + 1));
    return reply.isObject() ? reply : juce::var();
}

int countReplySettings (const juce::String& modelText)
{
    const auto reply = findReplyObject (modelText);
    auto* object = reply.getDynamicObject();
    int count = 0;

    if (object != nullptr)
        for (const auto& key : assistantKeys)
            if (object->hasProperty (juce::Identifier (key.name)))
                ++count;

    return count;
}
} // namespace vexatone
