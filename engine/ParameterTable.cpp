#include "engine/ParameterTable.h"

// The tables are read by slot and by position all over the system; these checks turn a slip in
// them into a build error instead of a control that writes the wrong value.
namespace vexatone
{
namespace
{
    constexpr bool parameterSlotsAreDistinct() noexcept
    {
        std::array<bool, numSlots> taken {};

        for (const auto& spec : parameterSpecs)
        {
            if (spec.slot < 0 || spec.slot >= numSlots || taken[(std::size_t) spec.slot])
                return false;

            taken[(std::size_t) spec.slot] = true;
        }

        return true;
    }

    constexpr bool everyKnobHasItsOwnParameter() noexcept
    {
        for (std::size_t i = 0; i < knobSpecs.size(); ++i)
        {
            if (findParameterSpec (knobSpecs[i].slot) == nullptr)
                return false;

            for (std::size_t j = 0; j < i; ++j)
                if (knobSpecs[j].slot == knobSpecs[i].slot)
                    return false;
        }

        return true;
    }

    constexpr bool readoutsComeFirst() noexcept
    {
        for (std::size_t i = 0; i < knobSpecs.size(); ++i)
            if ((knobSpecs[i].readout != ReadoutFormat::none) != ((int) i < numReadouts))
                return false;

        return true;
    }

    constexpr bool everyAssistantKeyHasAParameter() noexcept
    {
        for (const auto& key : assistantKeys)
            if (findParameterSpec (key.slot) == nullptr)
                return false;

        return true;
    }

    static_assert (parameterSlotsAreDistinct(), "each host parameter feeds a slot of its own");
    static_assert (everyKnobHasItsOwnParameter(), "each knob writes a parameter-backed slot no other knob writes");
    static_assert (readoutsComeFirst(), "valueLabels follow the knobs that have a readout, in order");
    static_assert (everyAssistantKeyHasAParameter(), "the prompt offers each key the range of its parameter");
} // namespace
} // namespace vexatone
