/*
 * Evaluates consistency checks over the constexpr tables while compiling; nothing here runs in the
 * program. Predicates walk the parameter, slot, controller, knob and assistant tables and return
 * false at the first entry that breaks a rule, and the assertions at the end turn that into a
 * failed build. Being constexpr, they can only call constexpr helpers, such as the slot overload
 * of findParameterSpec.
 */
#include "engine/ParameterTable.h"

// The tables are read by slot and by position all over the system; these checks turn a slip in
// them into a build error instead of a control that writes the wrong value.
namespace vexatone
{
namespace
{
    // Counts descriptions per slot over both tables. A gap matters because slotSpecFor falls back
    // to the first internal spec for an unknown slot, which would then supply a wrong default.
    constexpr bool everySlotIsDescribedOnce() noexcept
    {
        std::array<int, numSlots> descriptions {};

        // The range tests come first so that the index is valid when the count is read. The
        // post-increment yields 0 for a slot's first description and 1 for a second, which fails.
        for (const auto& spec : parameterSpecs)
            if (spec.slot < 0 || spec.slot >= numSlots || descriptions[(std::size_t) spec.slot]++ > 0)
                return false;

        for (const auto& spec : internalSlotSpecs)
            if (spec.slot < 0 || spec.slot >= numSlots || descriptions[(std::size_t) spec.slot]++ > 0)
                return false;

        // 55 host and 4 internal entries fill 59 slots, so without duplicates none is left at 0;
        // this catches a gap if those sizes stop adding up.
        for (auto count : descriptions)
            if (count != 1)
                return false;

        return true;
    }

    constexpr bool sameText (const char* a, const char* b) noexcept
    {
        for (; *a != 0 && *a == *b; ++a, ++b)
        {
        }
        // Equal only if both strings end together: "step1" against "step10" stops at the
        // terminator and compares it with '0', giving false.
        return *a == *b;
    }

    constexpr bool idsAreDistinct() noexcept
    {
        for (std::size_t i = 0; i < parameterSpecs.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (sameText (parameterSpecs[i].id, parameterSpecs[j].id))
                    return false;

        return true;
    }

    // Only the choice kind is tested: "division" has 6 names, so its range must be 0 to 5. "mode"
    // and "mtype" carry names too but are of other kinds and pass unchecked.
    constexpr bool choicesMatchTheirNames() noexcept
    {
        for (const auto& spec : parameterSpecs)
            if (spec.kind == ParameterKind::choice
                && (spec.minValue != 0.0f || spec.maxValue != (float) (spec.valueNames.count - 1) || spec.valueNames.count < 2))
                return false;

        return true;
    }

    constexpr bool controllersHaveParameters() noexcept
    {
        for (const auto& controller : controllerSpecs)
        {
            bool found = false;

            // An exponential mapping moves by equal ratios, which cannot start from 0, so the
            // minimum must be positive; "rate" starts at 0.1.
            for (const auto& spec : parameterSpecs)
                found = found || (sameText (spec.id, controller.parameterId) && spec.kind == ParameterKind::floating && (! controller.exponential || spec.minValue > 0.0f));

            if (! found)
                return false;
        }

        return true;
    }

    constexpr bool slotsStoredSinceOldStatesCarryTheirOwnDefaults() noexcept
    {
        // A new slot an old state lacks gets its older-state value; only "hold" differs.
        for (const auto& spec : parameterSpecs)
            if (spec.sinceVersion > currentStateVersion || spec.sinceVersion < 1)
                return false;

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
        // numReadouts is a count, here 19, so this holds only if the knobs at 0 to 18 have a
        // readout and the rest have none.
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

    static_assert (everySlotIsDescribedOnce(), "each slot has one description, with or without a host parameter");
    static_assert (idsAreDistinct(), "hosts and the render tool know parameters by their IDs");
    static_assert (choicesMatchTheirNames(), "a choice's range is the indices of its names");
    static_assert (controllersHaveParameters(), "each controller sets a float parameter of the table");
    static_assert (slotsStoredSinceOldStatesCarryTheirOwnDefaults(), "every slot was stored by some version up to now");
    // modeNames and stepNames state their counts as the literals 6 and 7, so a longer list must
    // change those too.
    static_assert (std::size (modeNameList) == 6 && std::size (stepNameList) == 7, "six modes, and a rest before them");
    static_assert (std::size (divisionBeats) == std::size (divisionNameList) && std::size (quantiseBeats) == std::size (quantiseNameList)
                       && std::size (stepLengthBeats) == std::size (stepLengthNameList),
                   "a grid length for every choice");
    static_assert (everyKnobHasItsOwnParameter(), "each knob writes a parameter-backed slot no other knob writes");
    static_assert (readoutsComeFirst(), "valueLabels follow the knobs that have a readout, in order");
    static_assert (everyAssistantKeyHasAParameter(), "the prompt offers each key the range of its parameter");
} // namespace
} // namespace vexatone
