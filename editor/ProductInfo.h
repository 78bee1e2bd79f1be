#pragma once

// Texts that name the product and its makers, shared by the editor header and the about card.
namespace vexatone::productInfo
{
/** The product name is drawn in two colours; these are its two runs. */
inline constexpr const char* titleFirstRun = "Vexa";
inline constexpr const char* titleSecondRun = "tone";

inline constexpr const char* description = "Real-time glitch and stutter processor";
inline constexpr const char* version = "1.0.0";
inline constexpr const char* developer = "Vexatone developers";
inline constexpr const char* format = "VST3  /  Standalone";
inline constexpr const char* builtWith = "JUCE";
inline constexpr const char* featureLine = "Six glitch engines with XY pad and MIDI control.";
inline constexpr const char* copyrightLine = "(c) 2026 Vexatone developers";
inline constexpr const char* closeHint = "click anywhere to close";
} // namespace vexatone::productInfo
