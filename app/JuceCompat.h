#pragma once

// The few JUCE 8 names this code base uses, mapped onto JUCE 7.0.5. Include this instead of
// checking versions where the names are used.

#include <juce_graphics/juce_graphics.h>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
/** JUCE 8's font description: height and style, default typeface unless a name is given. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float heightToUse) : height (heightToUse) {}
    FontOptions (float heightToUse, int styleFlagsToUse) : height (heightToUse),
                                                           styleFlags (styleFlagsToUse) {}
    FontOptions (const String& typefaceName, float heightToUse, int styleFlagsToUse)
        : name (typefaceName),
          height (heightToUse),
          styleFlags (styleFlagsToUse) {}

    FontOptions withHeight (float h) const
    {
        auto o = *this;
        o.height = h;
        return o;
    }
    FontOptions withStyle (const String& style) const
    {
        auto o = *this;
        o.styleFlags = style == "Bold" ? Font::bold : o.styleFlags;
        return o;
    }
    FontOptions withName (const String& n) const
    {
        auto o = *this;
        o.name = n;
        return o;
    }

    float getHeight() const noexcept { return height; }
    int getStyleFlags() const noexcept { return styleFlags; }
    const String& getName() const noexcept { return name; }

    operator Font() const { return name.isEmpty() ? Font (height, styleFlags) : Font (name, height, styleFlags); }

private:
    String name;
    float height = 14.0f;
    int styleFlags = Font::plain;
};
} // namespace juce

namespace vexatone::compat
{
/** JUCE 8's static GlyphArrangement::getStringWidth. */
inline float getStringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace vexatone::compat

#else

namespace vexatone::compat
{
inline float getStringWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}
} // namespace vexatone::compat

#endif
