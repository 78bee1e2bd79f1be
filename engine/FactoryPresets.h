#pragma once

#include "engine/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>

/**
    The factory bank: named settings of every working value, which the processor publishes as
    its programs (the VST3 program list, the LV2 presets). Program 0 is the default settings.

    The bank is one table of changes from the slot defaults (FactoryPresets.cpp); reading it
    allocates nothing, so a program can be selected on the audio thread.
*/
class FactoryPresets
{
public:
    static constexpr int numPresets = 16;

    /** The preset's name, or an empty string for an index outside the bank. */
    static const char* getName (int index) noexcept;

    /** All working values of a preset: the slot defaults with the preset's changes. An index
        outside the bank gives the defaults. */
    static std::array<float, vexatone::numSlots> getSlotValues (int index) noexcept;

    /** A preset by its number or its name (letter case and surrounding spaces ignored);
        -1 when there is none. */
    static int find (const juce::String& numberOrName);
};
