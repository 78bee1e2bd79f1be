#pragma once

#include <array>
#include <cstddef>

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

/** One host parameter: how it is created and which slot it feeds. Float parameters step by
    JUCE's default grid of 0.01, the mode by whole numbers. */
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
inline constexpr std::array<ParameterSpec, numHostParameters> parameterSpecs { {
    { "amount", "Amount", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::amount },
    { "rate", "Rate", ParameterKind::floating, 0.1f, 10.0f, 1.0f, Slot::rate },
    { "crush", "Crush", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::crush },
    { "pitch", "Pitch", ParameterKind::floating, -12.0f, 12.0f, 0.0f, Slot::pitch },
    { "drywet", "Dry/Wet", ParameterKind::floating, 0.0f, 1.0f, 1.0f, Slot::dryWet },
    { "gain", "Gain", ParameterKind::floating, -40.0f, 40.0f, 0.0f, Slot::gain },
    { "mode", "Mode", ParameterKind::integer, 0.0f, 5.0f, 0.0f, Slot::mode },
    { "freeze", "Freeze", ParameterKind::boolean, 0.0f, 1.0f, 0.0f, Slot::freeze },
    { "reverse", "Reverse", ParameterKind::boolean, 0.0f, 1.0f, 0.0f, Slot::reverse },
    { "sfreq1", "Low Freq", ParameterKind::floating, 20.0f, 20000.0f, 200.0f, Slot::bandFreq1 },
    { "sfreq2", "Mid Freq", ParameterKind::floating, 20.0f, 20000.0f, 800.0f, Slot::bandFreq1 + 1 },
    { "sfreq3", "High Freq", ParameterKind::floating, 20.0f, 20000.0f, 3000.0f, Slot::bandFreq1 + 2 },
    { "sfreq4", "Air Freq", ParameterKind::floating, 20.0f, 20000.0f, 8000.0f, Slot::bandFreq1 + 3 },
    { "swid1", "Low Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, Slot::bandWidth1 },
    { "swid2", "Mid Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 1 },
    { "swid3", "High Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 2 },
    { "swid4", "Air Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 3 },
    { "mfreq", "Filter Cutoff", ParameterKind::floating, 20.0f, 20000.0f, 1000.0f, Slot::cutoff },
    { "mres", "Filter Reso", ParameterKind::floating, 0.1f, 10.0f, 0.707f, Slot::resonance },
    { "mlfo", "Filter LFO", ParameterKind::floating, 0.1f, 10.0f, 0.5f, Slot::filterLfoRate },
    { "mdepth", "Filter Depth", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::filterLfoDepth },
    { "mtype", "Filter Mode", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::filterType },
    { "menv", "Filter Env", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::filterEnvelope },
    { "gmix", "Grain Mix", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::grainMix },
    { "gtime", "Grain Time", ParameterKind::floating, 10.0f, 1000.0f, 250.0f, Slot::grainTime },
    { "gfb", "Grain Fbk", ParameterKind::floating, 0.0f, 0.95f, 0.3f, Slot::grainFeedback },
    { "gpitch", "Grain Pitch", ParameterKind::floating, -12.0f, 12.0f, 0.0f, Slot::grainPitch },
    { "gspray", "Grain Spray", ParameterKind::floating, 0.0f, 1.0f, 0.2f, Slot::grainSpray },
    { "pan", "Pan", ParameterKind::floating, -1.0f, 1.0f, 0.0f, Slot::pan },
    { "panrate", "Auto Pan Rate", ParameterKind::floating, 0.0f, 10.0f, 0.0f, Slot::autoPanRate },
    { "pandep", "Auto Pan Depth", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::autoPanDepth },
} };

/** The parameter behind a slot, or nullptr for the slots that have none. */
constexpr const ParameterSpec* findParameterSpec (int slot) noexcept
{
    for (const auto& spec : parameterSpecs)
        if (spec.slot == slot)
            return &spec;

    return nullptr;
}

/** The parameter behind a slot that is known to have one. */
constexpr const ParameterSpec& parameterSpecFor (int slot) noexcept
{
    return *findParameterSpec (slot);
}

namespace detail
{
    constexpr std::array<float, numSlots> makeSlotDefaults() noexcept
    {
        // Slots without a parameter start at zero, except the first reserved one.
        std::array<float, numSlots> values {};
        values[(std::size_t) Slot::reserved31] = 60.0f;

        for (const auto& spec : parameterSpecs)
            values[(std::size_t) spec.slot] = spec.defaultValue;

        return values;
    }
} // namespace detail

/** Slot defaults: each parameter's default in its slot; the other slots have fixed values. */
inline constexpr std::array<float, numSlots> slotDefaults = detail::makeSlotDefaults();

//==============================================================================
/** How the readout label under a knob writes the knob's value after its prefix. */
enum class ReadoutFormat
{
    none,      // the knob has no readout label
    percent,   // 0..1 as a percentage
    rate,      // the rate that plays, in Hz
    semitones, // one decimal, " st"
    frequency, // Hz, in thousands with a "k" from 1000 up
    twoDecimals,
    hertz,      // two decimals, " Hz"
    filterType, // LPF, HPF or BPF
    decibels    // one decimal, " dB"
};

/** One knob of the editor. Its range and initial value are those of the host parameter behind
    its slot, unless it turns a rate position (see holdsRatePosition). */
struct KnobSpec
{
    const char* caption;
    int slot;

    /** Empty: the knob has no tooltip. */
    const char* tooltip;

    const char* readoutPrefix;
    ReadoutFormat readout;

    /** The knob turns a position 0..1 along the logarithmic rate sweep, not the slot's hertz. */
    bool holdsRatePosition = false;
};

/** The knobs in the order of their readout labels, then the ones without a label. The editor
    builds them in this order; where each sits is the editor's layout. */
inline constexpr std::array<KnobSpec, 28> knobSpecs { {
    { "AMOUNT", Slot::amount, "Intensity of the glitch effect.", "Intensity: ", ReadoutFormat::percent },
    { "RATE", Slot::rate, "How often glitch events fire.", "Speed: ", ReadoutFormat::rate, true },
    { "BIT CRUSH", Slot::crush, "Bit reduction for digital grit.", "Crush: ", ReadoutFormat::percent },
    { "PITCH", Slot::pitch, "Granular pitch shift in semitones.", "Pitch: ", ReadoutFormat::semitones },
    { "LOW FREQ", Slot::bandFreq1, "LOW side-EQ band frequency.", "LOW F: ", ReadoutFormat::frequency },
    { "LOW WIDTH", Slot::bandWidth1, "LOW stereo width.", "LOW W: ", ReadoutFormat::twoDecimals },
    { "MID FREQ", Slot::bandFreq1 + 1, "MID side-EQ band frequency.", "MID F: ", ReadoutFormat::frequency },
    { "MID WIDTH", Slot::bandWidth1 + 1, "MID stereo width.", "MID W: ", ReadoutFormat::twoDecimals },
    { "HIGH FREQ", Slot::bandFreq1 + 2, "HIGH side-EQ band frequency.", "HIGH F: ", ReadoutFormat::frequency },
    { "HIGH WIDTH", Slot::bandWidth1 + 2, "HIGH stereo width.", "HIGH W: ", ReadoutFormat::twoDecimals },
    { "AIR FREQ", Slot::bandFreq1 + 3, "AIR side-EQ band frequency.", "AIR F: ", ReadoutFormat::frequency },
    { "AIR WIDTH", Slot::bandWidth1 + 3, "AIR stereo width.", "AIR W: ", ReadoutFormat::twoDecimals },
    { "CUTOFF", Slot::cutoff, "", "Cutoff: ", ReadoutFormat::frequency },
    { "RESONANCE", Slot::resonance, "", "Res: ", ReadoutFormat::twoDecimals },
    { "LFO FREQ", Slot::filterLfoRate, "", "LFO: ", ReadoutFormat::hertz },
    { "DEPTH", Slot::filterLfoDepth, "", "Depth: ", ReadoutFormat::percent },
    { "MODE", Slot::filterType, "", "Mode: ", ReadoutFormat::filterType },
    { "MASTER", Slot::gain, "", "Master: ", ReadoutFormat::decibels },
    { "ENV FOLLOW", Slot::filterEnvelope, "", "Env: ", ReadoutFormat::percent },
    { "DRY/WET", Slot::dryWet, "Blend between dry input and processed signal.", "", ReadoutFormat::none },
    { "GRAIN MIX", Slot::grainMix, "Grain delay dry/wet mix.", "", ReadoutFormat::none },
    { "TIME", Slot::grainTime, "Grain delay time in milliseconds.", "", ReadoutFormat::none },
    { "FEEDBACK", Slot::grainFeedback, "Grain delay feedback amount.", "", ReadoutFormat::none },
    { "GR PITCH", Slot::grainPitch, "Transpose the delayed grains in semitones.", "", ReadoutFormat::none },
    { "SPRAY", Slot::grainSpray, "Randomize grain positions for a diffuse cloud.", "", ReadoutFormat::none },
    { "PAN", Slot::pan, "Manual stereo pan position.", "", ReadoutFormat::none },
    { "AUTO RATE", Slot::autoPanRate, "Auto-pan LFO speed.", "", ReadoutFormat::none },
    { "AUTO DEPTH", Slot::autoPanDepth, "Auto-pan depth (0 = off).", "", ReadoutFormat::none },
} };

constexpr int countReadouts() noexcept
{
    int count = 0;

    for (const auto& knob : knobSpecs)
        count += knob.readout != ReadoutFormat::none ? 1 : 0;

    return count;
}

/** Number of readout labels: the first knobs of knobSpecs have one each. */
inline constexpr int numReadouts = countReadouts();

//==============================================================================
/** One key of the assistant's reply and the slot it sets; the prompt offers the range of the
    slot's host parameter. */
struct AssistantKey
{
    const char* name;
    int slot;
};

/** The reply's keys, in the order the prompt lists them and the reply is applied. */
inline constexpr std::array<AssistantKey, 9> assistantKeys { { { "glitchAmount", Slot::amount },
                                                               { "glitchRate", Slot::rate },
                                                               { "bitCrushDepth", Slot::crush },
                                                               { "pitchShift", Slot::pitch },
                                                               { "metaFreq", Slot::cutoff },
                                                               { "metaResonance", Slot::resonance },
                                                               { "spatialFreq1", Slot::bandFreq1 },
                                                               { "spatialFreq2", Slot::bandFreq1 + 1 },
                                                               { "spatialWidth1", Slot::bandWidth1 } } };

//==============================================================================
/** A switch-like slot counts as on strictly above one half. */
constexpr bool isSwitchOn (float slotValue) noexcept { return slotValue > 0.5f; }

/** Continuous amounts count as off at or below this. */
constexpr float offThreshold = 0.001f;
} // namespace vexatone
