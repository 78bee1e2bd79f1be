#include "services/AssistantReply.h"

#include "engine/ParameterTable.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vexatone
{
namespace
{
    /** Follows a JSON text one character at a time through its strings, quoted with " or ' (JUCE's
        parser takes both), where a backslash escapes the next character. */
    struct StringTracker
    {
        juce::juce_wchar quote = 0;
        bool escaped = false;

        /** Takes the next character; true when it is part of a string, its quotes included. */
        bool inString (juce::juce_wchar c) noexcept
        {
            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;

                return true;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
                return true;
            }

            return false;
        }
    };

    /** Far deeper than any reply needs, far shallower than what overflows the stack of JUCE's
        recursive parser. */
    constexpr int maxJsonDepth = 512;

    /** True when the JSON value at the start of the text nests deeper than maxJsonDepth. Scanning
        stops where that first value closes, as the parser does. */
    bool nestsTooDeep (const juce::String& text)
    {
        int depth = 0;
        StringTracker strings;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (strings.inString (c))
                continue;

            if (c == '{' || c == '[')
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

    /** More whole digits than an int64 holds: JUCE's parser gathers them in one without a
        bound, which overflows (undefined behaviour) before it looks at what follows. */
    constexpr int maxWholeDigits = 18;

    /** The text with every number whose whole part has more digits than the parser can gather
        written again as the double it stands for, which the parser reads as a double. Strings
        are left as they are. */
    juce::String withLongNumbersAsDoubles (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        std::string out;
        out.reserve (utf8.size());
        StringTracker strings;

        for (size_t i = 0; i < utf8.size();)
        {
            const auto c = utf8[i];

            // The bytes of a multi-byte character never equal a quote or a backslash.
            if (strings.inString ((juce::juce_wchar) (unsigned char) c))
            {
                out += c;
                ++i;
                continue;
            }

            const auto startsNumber = (c >= '0' && c <= '9') || (c == '-' && i + 1 < utf8.size() && utf8[i + 1] >= '0' && utf8[i + 1] <= '9');
            const auto afterWord = ! out.empty() && (std::isalnum ((unsigned char) out.back()) || out.back() == '.');

            if (! startsNumber || afterWord)
            {
                out += c;
                ++i;
                continue;
            }

            // The whole number: sign, whole digits, fraction, exponent.
            auto end = i + (c == '-' ? 1 : 0);
            const auto wholeStart = end;

            while (end < utf8.size() && std::isdigit ((unsigned char) utf8[end]))
                ++end;

            const auto wholeDigits = (int) (end - wholeStart);

            if (end < utf8.size() && utf8[end] == '.')
                for (++end; end < utf8.size() && std::isdigit ((unsigned char) utf8[end]);)
                    ++end;

            if (end < utf8.size() && (utf8[end] == 'e' || utf8[end] == 'E'))
            {
                auto e = end + 1;

                if (e < utf8.size() && (utf8[e] == '+' || utf8[e] == '-'))
                    ++e;

                if (e < utf8.size() && std::isdigit ((unsigned char) utf8[e]))
                    for (end = e; end < utf8.size() && std::isdigit ((unsigned char) utf8[end]);)
                        ++end;
            }

            const auto token = utf8.substr (i, end - i);

            if (wholeDigits > maxWholeDigits)
            {
                auto value = std::strtod (token.c_str(), nullptr);

                if (! std::isfinite (value))
                    value = std::copysign (1.0e308, value);

                out += juce::String (value, 6, true).toStdString();
            }
            else
            {
                out += token;
            }

            i = end;
        }

        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }
} // namespace

juce::var parseAssistantJson (const juce::String& text)
{
    return nestsTooDeep (text) ? juce::var() : juce::JSON::parse (withLongNumbersAsDoubles (text));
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
