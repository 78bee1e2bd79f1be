#pragma once

#include <array>

namespace vexatone
{
/** Number of working values the pipeline, the editor, the state and the assistant share. */
constexpr int numSlots = 36;

/** Number of host-visible parameters. */
constexpr int numHostParameters = 31;

/** Slot numbers used by name across the system. */
namespace Slot
{
    enum : int
    {
        amount = 0,
        rate = 1,
        crush = 2,
        pitch = 3,
        bandFreq1 = 4,
        bandWidth1 = 8,
        cutoff = 12,
        resonance = 13,
        filterLfoRate = 14,
        filterLfoDepth = 15,
        filterType = 16,
        gain = 17,
        mode = 18,
        dryWet = 19,
        freeze = 20,
        reverse = 21,
        autoTriggerBlock = 22,
        grainMix = 23,
        grainTime = 24,
        grainFeedback = 25,
        grainPitch = 26,
        grainSpray = 27,
        pan = 28,
        autoPanRate = 29,
        autoPanDepth = 30,
        reserved31 = 31,
        reserved32 = 32,
        filterOn = 33,
        autoTriggerEnable = 34,
        filterEnvelope = 35
    };
}

enum class ParameterKind
{
    floating,
    integer,
    boolean
};

/** One host parameter: how it is created and which slot it feeds. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    int slot;
};

/** The host parameters in creation order; the index is what hosts see and must not change. */
extern const std::array<ParameterSpec, numHostParameters> parameterSpecs;

/** Slot defaults; slots without a parameter have their own fixed values. */
extern const std::array<float, numSlots> slotDefaults;

/** A switch-like slot counts as on strictly above one half. */
constexpr bool isSwitchOn (float slotValue) noexcept { return slotValue > 0.5f; }

/** Continuous amounts count as off at or below this. */
constexpr float offThreshold = 0.001f;
} // namespace vexatone
