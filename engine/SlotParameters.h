#pragma once

#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/**
    The host parameters behind the working values, made from the parameter table, and the one
    conversion between a slot's value and its parameter's, for every kind of parameter.

    A slot holds a value in the parameter's own units: a float as it is, a whole number, a
    choice's index, a switch as 0 or 1. The parameter holds the same value normalised to 0..1.
*/
class SlotParameters
{
public:
    /** Makes the parameters in the table's order and adds them to the processor, which owns
        them from then on. */
    void createFor (juce::AudioProcessor& processor);

    /** The parameter behind a slot, or nullptr for the slots without one (and bad indices). */
    juce::RangedAudioParameter* forSlot (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, vexatone::numSlots) ? parameters[(size_t) slot] : nullptr;
    }

    /** The slot value the parameter's current value stands for: the float it holds, the
        rounded whole number or index, a switch as 0 or 1. Real-time safe. */
    static float slotValueOf (const vexatone::ParameterSpec& spec, const juce::RangedAudioParameter& parameter) noexcept;

    /** The normalised value a parameter takes for a slot value: a float clamped to the range, a
        whole number or index truncated and clamped, a switch on strictly above one half. */
    static float normalisedValueFor (const vexatone::ParameterSpec& spec, const juce::RangedAudioParameter& parameter,
                                     float slotValue) noexcept;

    /** Message thread: the slot's parameter takes the value, telling the host, unless it holds
        exactly that already (or always, for a restore: a host may hold a value of its own that
        the parameter's grid snapped away). A slot without a parameter, or a value that is no
        number, is left. */
    void assign (int slot, float slotValue, bool evenIfUnchanged = false) const;

    /** Any thread: the same without telling anyone, which takes no lock. */
    void assignQuietly (int slot, float slotValue) const noexcept;

    /** Every slot with a parameter takes the parameter's value. Audio thread, real-time safe. */
    template <typename StoreSlot>
    void refresh (StoreSlot&& store) const noexcept
    {
        for (const auto& spec : vexatone::parameterSpecs)
            store (spec.slot, slotValueOf (spec, *parameters[(size_t) spec.slot]));
    }

private:
    std::array<juce::RangedAudioParameter*, vexatone::numSlots> parameters {};
};
