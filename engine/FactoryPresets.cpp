#include "engine/FactoryPresets.h"

using namespace vexatone;

namespace
{
struct SlotChange
{
    int slot = -1; // -1 ends the list
    float value = 0.0f;
};

struct Preset
{
    const char* name;
    std::array<SlotChange, 28> changes;
};

constexpr int lowWidth = Slot::bandWidth1, midWidth = Slot::bandWidth1 + 1,
              highWidth = Slot::bandWidth1 + 2, airWidth = Slot::bandWidth1 + 3;

constexpr float on = 1.0f;

// Choice indices of the musical-time slots (ParameterTable.h has the names).
constexpr float eighth = 3.0f, sixteenth = 4.0f, thirtySecond = 5.0f;     // division
constexpr float onEighths = 2.0f, onSixteenths = 3.0f;                    // quantise
constexpr float stepsOfAnEighth = 0.0f, stepsOfASixteenth = 1.0f;         // step length
constexpr float stutterStep = 1.0f, gaterStep = 4.0f, scatterStep = 6.0f; // a step's value (0 rests)

constexpr int step (int number) { return Slot::step1 + number - 1; }

// Programs named after a note value set that division, so they follow any tempo. The gater's and
// the filter's LFO rates are in Hz of their own and stay set against 120 BPM: the gate opens
// 1 + 5 x rate times a second, so rate 1.4 gates in sixteenths there. Every program, with the
// events it is made for, keeps the input's loudness within 2 dB (FactoryProgramLevelTests).
// Names go into the LV2 manifest as they are, so they hold no quotes or backslashes.
// clang-format off
const std::array<Preset, FactoryPresets::numPresets> presets { {
    { "Default", {} },

    // Sixteenth slices while a key is held, each played four times (a beat) before the next is
    // taken; quantised, so each slice begins on a sixteenth and its first pass plays live. Nothing
    // else is changed, so without an event the input passes as it is.
    { "Stutter 1/16", { { { Slot::mode, 0 }, { Slot::amount, 0.45f }, { Slot::division, sixteenth },
                          { Slot::quantise, onSixteenths } } } },

    // Freeze holds the stretcher: it records 1.2 s, then crawls through it at a tenth of speed.
    { "Tape Stop", { { { Slot::mode, 4 }, { Slot::freeze, on }, { Slot::amount, 0.5f }, { Slot::rate, 0.4f },
                       { Slot::filterOn, on }, { Slot::cutoff, 2500.0f }, { Slot::resonance, 0.8f } } } },

    // Six bits, a dull low-pass and a narrow image, with crushed bursts fired at random.
    { "Lo-Fi Crush", { { { Slot::mode, 1 }, { Slot::amount, 0.6f }, { Slot::rate, 3.0f }, { Slot::crush, 0.7f },
                         { Slot::autoTriggerEnable, on }, { Slot::filterOn, on }, { Slot::cutoff, 5000.0f },
                         { Slot::resonance, 0.9f }, { lowWidth, 0.25f }, { midWidth, 0.25f }, { highWidth, 0.25f },
                         { airWidth, 0.25f }, { Slot::dryWet, 0.85f }, { Slot::gain, 2.1f } } } },

    // A 620 Hz ring modulator fired at random, into octave-up grains spread wide on top.
    { "Ring-Mod Shimmer", { { { Slot::mode, 2 }, { Slot::amount, 0.65f }, { Slot::rate, 3.0f },
                              { Slot::autoTriggerEnable, on }, { Slot::grainMix, 0.4f }, { Slot::grainTime, 180.0f },
                              { Slot::grainFeedback, 0.55f }, { Slot::grainPitch, 12.0f }, { Slot::grainSpray, 0.35f },
                              { highWidth, 0.85f }, { airWidth, 0.95f }, { Slot::dryWet, 0.9f },
                              { Slot::gain, 1.0f } } } },

    // Freeze holds the gater open: sixteenth-note chops down to a twentieth of the level, the
    // level the closed gate takes made up by the output gain.
    { "Trance Gate", { { { Slot::mode, 3 }, { Slot::freeze, on }, { Slot::amount, 0.95f }, { Slot::rate, 1.4f },
                         { Slot::gain, 2.0f } } } },

    // Random gain jumps and polarity flips in short bursts, sprayed grains, a fast auto-pan.
    { "Scatter Chaos", { { { Slot::mode, 5 }, { Slot::amount, 0.9f }, { Slot::rate, 7.0f },
                           { Slot::autoTriggerEnable, on }, { Slot::grainMix, 0.3f }, { Slot::grainTime, 90.0f },
                           { Slot::grainFeedback, 0.4f }, { Slot::grainSpray, 1.0f }, { Slot::autoPanRate, 4.5f },
                           { Slot::autoPanDepth, 0.6f } } } },

    // A cloud of fifth-up grains with long feedback, every band widened, drifting slowly.
    // (Wider bands raise the side, so they lift an already wide input most: kept moderate.)
    { "Wide Grains", { { { Slot::grainMix, 0.55f }, { Slot::grainTime, 320.0f }, { Slot::grainFeedback, 0.5f },
                         { Slot::grainPitch, 7.0f }, { Slot::grainSpray, 0.8f }, { lowWidth, 0.55f }, { midWidth, 0.7f },
                         { highWidth, 0.8f }, { airWidth, 0.85f }, { Slot::autoPanRate, 0.2f },
                         { Slot::autoPanDepth, 0.25f }, { Slot::dryWet, 0.8f }, { Slot::gain, 1.0f } } } },

    // A resonant low-pass swept in quarter notes at 120 BPM (its LFO runs in Hz).
    { "Filter Wobble", { { { Slot::filterOn, on }, { Slot::filterType, 0.0f }, { Slot::cutoff, 800.0f },
                           { Slot::resonance, 5.0f }, { Slot::filterLfoRate, 2.0f }, { Slot::filterLfoDepth, 0.85f },
                           { Slot::gain, -0.6f } } } },

    // A slow, deep auto-pan over a wide image and a faint echo.
    { "Auto-Pan Drift", { { { Slot::autoPanRate, 0.25f }, { Slot::autoPanDepth, 0.85f }, { lowWidth, 0.7f },
                            { midWidth, 0.7f }, { highWidth, 0.7f }, { airWidth, 0.7f }, { Slot::grainMix, 0.2f },
                            { Slot::grainTime, 420.0f }, { Slot::grainFeedback, 0.45f }, { Slot::grainSpray, 0.5f },
                            { Slot::gain, -0.3f } } } },

    // Eighth-note slices played backwards while a mode button is latched, each taken on an
    // eighth, with a short echo behind them.
    { "Reverse Stutter", { { { Slot::mode, 0 }, { Slot::reverse, on }, { Slot::amount, 0.3f }, { Slot::division, eighth },
                             { Slot::quantise, onEighths }, { Slot::grainMix, 0.2f }, { Slot::grainTime, 250.0f },
                             { Slot::grainFeedback, 0.35f }, { Slot::gain, 1.8f } } } },

    // An octave down through an envelope-opened low-pass, with a dotted-eighth echo.
    { "Octave Dub", { { { Slot::pitch, -12.0f }, { Slot::filterOn, on }, { Slot::cutoff, 1400.0f },
                        { Slot::resonance, 1.4f }, { Slot::filterEnvelope, 0.5f }, { Slot::grainMix, 0.35f },
                        { Slot::grainTime, 375.0f }, { Slot::grainFeedback, 0.65f }, { Slot::grainSpray, 0.1f },
                        { Slot::dryWet, 0.7f }, { Slot::gain, 5.3f } } } },

    // Eighth-note slices each played twice, the first taken at the bar line: a half-time feel.
    { "Half-Time Stutter", { { { Slot::sequencerOn, on }, { Slot::stepLength, stepsOfAnEighth }, { Slot::stepCount, 8 },
                               { Slot::division, eighth }, { Slot::amount, 0.15f },
                               { step (1), stutterStep }, { step (2), stutterStep }, { step (3), stutterStep },
                               { step (4), stutterStep }, { step (5), stutterStep }, { step (6), stutterStep },
                               { step (7), stutterStep }, { step (8), stutterStep } } } },

    // A gate in thirty-seconds at 120 BPM (its rate is in Hz) on steps that come closer from the
    // second beat, then hold the last beat in full.
    { "Gated Build", { { { Slot::sequencerOn, on }, { Slot::stepLength, stepsOfASixteenth }, { Slot::stepCount, 16 },
                         { Slot::amount, 0.9f }, { Slot::rate, 3.0f },
                         { step (5), gaterStep }, { step (7), gaterStep }, { step (9), gaterStep }, { step (11), gaterStep },
                         { step (13), gaterStep }, { step (14), gaterStep }, { step (15), gaterStep },
                         { step (16), gaterStep } } } },

    // Random gain jumps and polarity flips on every off-beat eighth.
    { "Eighth Scatter", { { { Slot::sequencerOn, on }, { Slot::stepLength, stepsOfAnEighth }, { Slot::stepCount, 8 },
                            { Slot::amount, 0.7f }, { Slot::rate, 5.0f }, { Slot::gain, -1.3f },
                            { step (2), scatterStep }, { step (4), scatterStep }, { step (6), scatterStep },
                            { step (8), scatterStep } } } },

    // The last beat of every bar cut into thirty-seconds, each played four times.
    { "Beat 4 Fill", { { { Slot::sequencerOn, on }, { Slot::stepLength, stepsOfASixteenth }, { Slot::stepCount, 16 },
                         { Slot::division, thirtySecond }, { Slot::amount, 0.45f },
                         { step (13), stutterStep }, { step (14), stutterStep }, { step (15), stutterStep },
                         { step (16), stutterStep } } } },
} };
// clang-format on
} // namespace

//==============================================================================
const char* FactoryPresets::getName (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numPresets) ? presets[(size_t) index].name : "";
}

std::array<float, numSlots> FactoryPresets::getSlotValues (int index) noexcept
{
    auto values = slotDefaults;

    if (! juce::isPositiveAndBelow (index, numPresets))
        return values;

    for (const auto& change : presets[(size_t) index].changes)
    {
        if (! juce::isPositiveAndBelow (change.slot, numSlots))
            break;

        values[(size_t) change.slot] = change.value;
    }

    return values;
}

int FactoryPresets::find (const juce::String& numberOrName)
{
    const auto text = numberOrName.trim();

    if (text.isEmpty())
        return -1;

    if (text.containsOnly ("0123456789"))
    {
        // Longer than any index could be: not a number of this bank (and no overflow).
        if (text.length() > 4)
            return -1;

        const auto index = text.getIntValue();
        return juce::isPositiveAndBelow (index, numPresets) ? index : -1;
    }

    for (int i = 0; i < numPresets; ++i)
        if (text.equalsIgnoreCase (presets[(size_t) i].name))
            return i;

    return -1;
}
