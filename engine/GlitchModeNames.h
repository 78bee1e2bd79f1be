#pragma once

#include <array>

namespace vexatone
{
/** What a glitch mode is called where people see it: the mode buttons, the pattern cells, the
    mode tag, the presets' texts and the tools all read this one table, in mode order. */
struct GlitchModeName
{
    const char* name;

    /** Four letters, for places with room for no more. */
    const char* shortLabel;

    /** One sentence on what an event of the mode does. */
    const char* description;
};

inline constexpr std::array<GlitchModeName, 6> glitchModeNames { {
    { "STUTTER", "STTR", "Repeats a captured slice of the input, forwards or reversed." },
    { "CRUSH", "CRSH", "Quantises the amplitude coarsely and saturates it." },
    { "MODULATOR", "MODR", "Ring-modulates with a sine whose frequency follows the rate." },
    { "GATER", "GATE", "Chops the signal with a square gate at the rate." },
    { "STRETCHER", "STRT", "Records 1.2 s of input, then replays it slowed down." },
    { "SCATTER", "SCAT", "Random gain jumps and polarity flips." },
} };

inline constexpr int numGlitchModes = (int) glitchModeNames.size();
} // namespace vexatone
