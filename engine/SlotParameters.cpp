/*
 * Builds the host parameters from the parameter table and converts between slot values and the
 * normalised 0..1 that parameters store. createFor has to run first: it makes a parameter for each
 * table entry and keeps a pointer to it under the entry's slot, where the assign methods look it
 * up. The helpers before it choose the JUCE class by the entry's kind and supply its text
 * conversions. Both assign methods share normalisedValueFor, so a value lands on the same
 * normalised number whether or not the host is told; slotValueOf is the way back.
 */
#include "engine/SlotParameters.h"

#include "engine/MetaFilter.h"

#include <cmath>

using namespace vexatone;

namespace
{
// The list order becomes the choice index, so it has to stay the order of the table's names.
juce::StringArray namesOf (const ValueNames& names)
{
    juce::StringArray list;

    for (int i = 0; i < names.count; ++i)
        list.add (names[i]);

    return list;
}

/** A share 0..1 is shown in percent, and read back from it. */
juce::AudioParameterFloatAttributes percentAttributes()
{
    // A value of 0.5 shows as 50.0, and typing 50 gives 0.5 again.
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction ([] (float value, int)
                                      { return juce::String (value * 100.0f, 1); })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      { return text.getFloatValue() / 100.0f; });
}

juce::AudioParameterFloatAttributes floatAttributes (const ParameterSpec& spec)
{
    // The percent test comes first, so an entry with this unit shows numbers even if it has value
    // names.
    if (juce::String (spec.unit) == "%")
        return percentAttributes();

    auto attributes = juce::AudioParameterFloatAttributes().withLabel (spec.unit);

    // The filter type: a position whose thirds are named.
    if (spec.hasValueNames())
    {
        // Captured by copy below, because the conversion functions live on in the parameter after
        // this call returns.
        const auto names = spec.valueNames;
        // Reading spreads the names evenly over 0..1: three names read as 0, 0.5 and 1. Text that
        // matches no name is taken as a number.
        attributes = attributes
                         .withStringFromValueFunction ([names] (float value, int)
                                                       { return juce::String (names[(int) MetaFilter::typeFromSlot (value)]); })
                         .withValueFromStringFunction ([names] (const juce::String& text)
                                                       {
                                                           // Each name reads as a position inside its own part of the range.
                                                           for (int i = 0; i < names.count; ++i)
                                                               if (text.trim().equalsIgnoreCase (names[i]))
                                                                   return (float) i / (float) (names.count - 1);

                                                           return text.getFloatValue(); });
    }

    return attributes;
}

juce::AudioParameterIntAttributes integerAttributes (const ParameterSpec& spec)
{
    auto attributes = juce::AudioParameterIntAttributes().withLabel (spec.unit);

    if (spec.hasValueNames())
    {
        const auto names = spec.valueNames;
        // Names count from the lowest value: with a minimum of 1, the value 1 shows names[0], and
        // that name reads back as 1.
        const auto lowest = (int) spec.minValue;

        attributes = attributes
                         .withStringFromValueFunction ([names, lowest] (int value, int)
                                                       {
                                                           const auto index = value - lowest;
                                                           // A value beyond the last name is shown as a plain
                                                           // number instead of indexing past the names.
                                                           return juce::isPositiveAndBelow (index, names.count) ? juce::String (names[index])
                                                                                                                : juce::String (value); })
                         .withValueFromStringFunction ([names, lowest] (const juce::String& text)
                                                       {
                                                           for (int i = 0; i < names.count; ++i)
                                                               if (text.trim().equalsIgnoreCase (names[i]))
                                                                   return lowest + i;

                                                           return text.getIntValue(); });
    }

    return attributes;
}

// The caller takes over the new object; createFor passes it straight to the processor.
juce::RangedAudioParameter* makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 0 };

    switch (spec.kind)
    {
        case ParameterKind::floating:
            // JUCE's default grid of 0.01, as the convenience constructor gives.
            return new juce::AudioParameterFloat (id, spec.name, { spec.minValue, spec.maxValue, 0.01f }, spec.defaultValue,
                                                  floatAttributes (spec));
        case ParameterKind::integer:
            return new juce::AudioParameterInt (id, spec.name, (int) spec.minValue, (int) spec.maxValue, (int) spec.defaultValue,
                                                integerAttributes (spec));
        case ParameterKind::boolean:
            // Strictly above one half is on, the same threshold normalisedValueFor applies to a
            // switch.
            return new juce::AudioParameterBool (id, spec.name, spec.defaultValue > 0.5f);
        case ParameterKind::choice:
            return new juce::AudioParameterChoice (id, spec.name, namesOf (spec.valueNames), (int) spec.defaultValue);
    }

    // Every case above returns, so only a kind outside the four gets here.
    return nullptr;
}

/** Truncation of a non-finite or huge value would be undefined; the range clamps anyway. */
int truncated (float value) noexcept
{
    // The cast drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN and
    // infinities become 0, and 1e9 is held at 1000000, which an int can hold.
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, std::isfinite (value) ? value : 0.0f);
}
} // namespace

//==============================================================================
void SlotParameters::createFor (juce::AudioProcessor& processor)
{
    for (const auto& spec : parameterSpecs)
    {
        // The processor owns the parameter once it is added; the array only refers to it. Slots
        // without a table entry keep their null pointer, which forSlot returns.
        auto* parameter = makeParameter (spec);
        processor.addParameter (parameter);
        parameters[(size_t) spec.slot] = parameter;
    }
}

// The casts are unchecked: spec must be the entry the parameter was made from, since makeParameter
// chose the class by that same kind.
float SlotParameters::slotValueOf (const ParameterSpec& spec, const juce::RangedAudioParameter& parameter) noexcept
{
    switch (spec.kind)
    {
        case ParameterKind::floating:
            return static_cast<const juce::AudioParameterFloat&> (parameter).get();
        case ParameterKind::integer:
            return (float) static_cast<const juce::AudioParameterInt&> (parameter).get();
        case ParameterKind::boolean:
            // A switch holding exactly 0.5 reads as on, whereas a slot value of 0.5 is written as
            // off.
            return parameter.getValue() >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::choice:
            return (float) static_cast<const juce::AudioParameterChoice&> (parameter).getIndex();
    }

    return 0.0f;
}

float SlotParameters::normalisedValueFor (const ParameterSpec& spec, const juce::RangedAudioParameter& parameter,
                                          float slotValue) noexcept
{
    switch (spec.kind)
    {
        case ParameterKind::floating:
            // JUCE snaps to the grid before normalising, so 0.123 in a range from 0 is stored as
            // 0.12.
            return parameter.convertTo0to1 (slotValue);
        case ParameterKind::integer:
        case ParameterKind::choice:
            // With a range of 1 to 16, 20.7 is cut to 20, held at 16 and normalised to 1.
            return parameter.convertTo0to1 ((float) juce::jlimit ((int) spec.minValue, (int) spec.maxValue, truncated (slotValue)));
        case ParameterKind::boolean:
            return slotValue > 0.5f ? 1.0f : 0.0f;
    }

    return 0.0f;
}

void SlotParameters::assign (int slot, float slotValue, bool evenIfUnchanged) const
{
    auto* parameter = forSlot (slot);

    // NaN compares unequal to everything, so it has to be turned away before the comparison below.
    if (parameter == nullptr || ! std::isfinite (slotValue))
        return;

    // A float is told whenever the value written is not the one it holds, even where its grid
    // snaps the two together; the other kinds compare normalised values: a switch a host left at
    // 0.1 reads as off, but must still be set to exactly 0, or the host goes on showing 0.1.
    const auto& spec = parameterSpecFor (slot);
    const auto normalised = normalisedValueFor (spec, *parameter, slotValue);
    const auto differs = spec.kind == ParameterKind::floating
                             ? static_cast<const juce::AudioParameterFloat*> (parameter)->get() != slotValue
                             : parameter->getValue() != normalised;

    if (evenIfUnchanged || differs)
        parameter->setValueNotifyingHost (normalised);
}

void SlotParameters::assignQuietly (int slot, float slotValue) const noexcept
{
    auto* parameter = forSlot (slot);

    if (parameter == nullptr || ! std::isfinite (slotValue))
        return;

    // setValue calls no listeners, unlike setValueNotifyingHost in assign. With nobody told, there
    // is no need to compare with the old value first.
    parameter->setValue (normalisedValueFor (parameterSpecFor (slot), *parameter, slotValue));
}
