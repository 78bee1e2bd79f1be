#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/ParameterTable.h"

#include <array>

/**
    Where everything of the editor sits, in design coordinates: the sections (their panels, the
    titles painted on them, and the Tab order, which goes section by section), the controls
    placed in them, and the painted "?" box the mouse is tested against. Layout, painting, hit
    tests and focus order all read these, so a moved rectangle moves everywhere at once.
*/
namespace vexatone::editorLayout
{
struct Box
{
    int x, y, w, h;

    juce::Rectangle<int> toRect() const noexcept { return { x, y, w, h }; }
    juce::Rectangle<float> toFloat() const noexcept { return toRect().toFloat(); }
};

/** A framed section of the surface: its panel, its accent and its title. The header bar has
    no panel (it is drawn as the header) but orders its controls first. */
struct Section
{
    const char* title;
    Box panel;
    juce::uint32 accent;
    juce::uint32 titleColour;
    Box titleArea;
    bool hasPanel = true;
};

inline constexpr std::array<Section, 8> sections { {
    { "", { 12, 8, 776, 36 }, 0xFFAA44FF, 0, { 0, 0, 0, 0 }, false },
    { "SPECTRUM", { 12, 50, 400, 102 }, 0xFFAA44FF, 0xFFCC55FF, { 22, 56, 120, 16 } },
    { "GLITCH", { 12, 160, 400, 135 }, 0xFFAA44FF, 0xFFCC55FF, { 22, 166, 120, 16 } },
    { "SPATIAL BANDS", { 12, 305, 400, 260 }, 0xFF22DDCC, 0xFF33EEDD, { 22, 311, 160, 16 } },
    { "METAFILTER", { 12, 575, 400, 260 }, 0xFFFFAA33, 0xFFFFBB44, { 22, 581, 200, 16 } },
    { "GLITCH ENGINE", { 424, 50, 350, 785 }, 0xFFFF44AA, 0xFFFF55BB, { 434, 56, 200, 16 } },
    { "GRAIN DELAY", { 12, 848, 776, 130 }, 0xFFFF44AA, 0xFFFF55BB, { 22, 854, 160, 16 } },
    { "PATTERN", { 12, 992, 776, 112 }, 0xFF22AAFF, 0xFF55CCFF, { 22, 1000, 80, 16 } },
} };

/** The strip's controls: one row beside its title, the sixteen cells from x = 20 to 780 below. */
inline constexpr Box seqButton { 100, 998, 54, 22 };
inline constexpr Box stepsBox { 162, 998, 80, 22 };
inline constexpr Box stepLengthBox { 250, 998, 104, 22 };
inline constexpr Box quantiseBox { 362, 998, 104, 22 };
inline constexpr Box holdButton { 474, 998, 54, 22 };
inline constexpr Box autoButton { 536, 998, 54, 22 };
inline constexpr Box tempoBox { 660, 998, 120, 22 };
inline constexpr Box patternCells { 20, 1028, 760, 66 };

/** The painted "?" box in the header that opens the about card; the mouse test includes its
    edges. */
inline constexpr Box aboutBox { 714, 13, 22, 20 };

inline constexpr Box askButton { 604, 16, 92, 24 };

/** Between the subtitle and ASK. */
inline constexpr Box presetBar { 350, 14, 240, 28 };
inline constexpr Box spectrum { 24, 72, 384, 78 };

/** In the glitch section's header row over RATE, clear of the section borders, and wide enough
    for the cells' captions. */
inline constexpr Box tempoSyncBar { 113, 166, 98, 14 };

inline constexpr Box filterButton { 318, 631, 80, 28 };

/** Ends above the "MODE" title over the mode buttons. */
inline constexpr Box xyPad { 434, 68, 330, 266 };

/** The first mode button; the others follow below it every modeButtonStep. */
inline constexpr Box firstModeButton { 434, 352, 330, 23 };
inline constexpr int modeButtonStep = 27;

inline constexpr Box scope { 434, 530, 330, 114 };
inline constexpr Box freezeButton { 434, 664, 162, 34 };
inline constexpr Box reverseButton { 602, 664, 162, 34 };
inline constexpr Box randomizeButton { 434, 706, 330, 34 };

/** A readout label sits directly under its knob, as wide as it. */
inline constexpr int readoutHeight = 14;

/** Where each knob sits, by the slot it writes. */
struct KnobPlace
{
    int slot;
    Box bounds;
};

namespace detail
{
    constexpr int leftColumnX[] { 24, 122, 220, 318 };
    constexpr int grainX[] { 20, 112, 204, 296, 388 };
    constexpr int pannerX[] { 500, 592, 684 };

    constexpr Box knobAt (int x, int y) noexcept { return { x, y, 80, 100 }; }
} // namespace detail

inline constexpr std::array<KnobPlace, 28> knobPlaces { {
    { Slot::amount, detail::knobAt (detail::leftColumnX[0], 182) },
    { Slot::rate, detail::knobAt (detail::leftColumnX[1], 182) },
    { Slot::crush, detail::knobAt (detail::leftColumnX[2], 182) },
    { Slot::pitch, detail::knobAt (detail::leftColumnX[3], 182) },
    { Slot::bandFreq1, detail::knobAt (detail::leftColumnX[0], 325) },
    { Slot::bandFreq1 + 1, detail::knobAt (detail::leftColumnX[1], 325) },
    { Slot::bandFreq1 + 2, detail::knobAt (detail::leftColumnX[2], 325) },
    { Slot::bandFreq1 + 3, detail::knobAt (detail::leftColumnX[3], 325) },
    { Slot::bandWidth1, detail::knobAt (detail::leftColumnX[0], 447) },
    { Slot::bandWidth1 + 1, detail::knobAt (detail::leftColumnX[1], 447) },
    { Slot::bandWidth1 + 2, detail::knobAt (detail::leftColumnX[2], 447) },
    { Slot::bandWidth1 + 3, detail::knobAt (detail::leftColumnX[3], 447) },
    { Slot::cutoff, detail::knobAt (detail::leftColumnX[0], 595) },
    { Slot::resonance, detail::knobAt (detail::leftColumnX[1], 595) },
    { Slot::filterLfoRate, detail::knobAt (detail::leftColumnX[2], 595) },
    { Slot::filterLfoDepth, detail::knobAt (detail::leftColumnX[0], 717) },
    { Slot::filterType, detail::knobAt (detail::leftColumnX[1], 717) },
    { Slot::filterEnvelope, detail::knobAt (detail::leftColumnX[2], 717) },
    { Slot::dryWet, { 499, 748, 80, 80 } },
    { Slot::gain, { 619, 748, 80, 80 } },
    { Slot::grainMix, detail::knobAt (detail::grainX[0], 872) },
    { Slot::grainTime, detail::knobAt (detail::grainX[1], 872) },
    { Slot::grainFeedback, detail::knobAt (detail::grainX[2], 872) },
    { Slot::grainPitch, detail::knobAt (detail::grainX[3], 872) },
    { Slot::grainSpray, detail::knobAt (detail::grainX[4], 872) },
    { Slot::pan, detail::knobAt (detail::pannerX[0], 872) },
    { Slot::autoPanRate, detail::knobAt (detail::pannerX[1], 872) },
    { Slot::autoPanDepth, detail::knobAt (detail::pannerX[2], 872) },
} };

/** Where the knob of a slot sits; every knob's slot has a place. */
constexpr Box knobBoundsFor (int slot) noexcept
{
    for (const auto& place : knobPlaces)
        if (place.slot == slot)
            return place.bounds;

    return {};
}

/** The section a control's bounds start in (its top-left corner), or -1. */
inline int sectionIndexOf (juce::Rectangle<int> bounds) noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].panel.toRect().contains (bounds.getTopLeft()))
            return (int) i;

    return -1;
}
} // namespace vexatone::editorLayout
