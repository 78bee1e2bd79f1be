#pragma once

#include <juce_core/juce_core.h>

// Texts that name the product and its makers, shared by the editor header and the about card.
namespace vexatone::productInfo
{
/** The product name is drawn in two colours; these are its two runs. */
inline constexpr const char* titleFirstRun = "Vexa";
inline constexpr const char* titleSecondRun = "tone";

inline constexpr const char* description = "Real-time glitch and stutter processor";

/** The build's own version (the project's), so the card and the header cannot disagree. */
inline constexpr const char* version = JucePlugin_VersionString;

inline constexpr const char* developer = "Vexatone developers";

/** Every format the build ships. */
inline constexpr const char* format = "VST3  /  LV2  /  Standalone";

inline constexpr const char* builtWith = "JUCE";
inline constexpr const char* featureLine = "Six glitch engines with XY pad and MIDI control.";
inline constexpr const char* copyrightLine = "(c) 2026 Vexatone developers";
inline constexpr const char* closeHint = "click anywhere to close";

/** The header's short form of the version: "v" and the major number. */
inline juce::String headerVersion()
{
    return "v" + juce::String (version).upToFirstOccurrenceOf (".", false, false);
}
} // namespace vexatone::productInfo
