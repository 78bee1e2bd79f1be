#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vexatone
{
/** Number of working values the pipeline, the editor, the state and the assistant share. */
constexpr int numSlots = 59;

/** Number of host-visible parameters. */
constexpr int numHostParameters = 55;

/** The version of the saved state this build writes. A state without a version is version 1:
    it predates the slots from 36 on and the host parameters of the filter and auto-trigger
    switches. */
constexpr int currentStateVersion = 2;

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
        filterEnvelope = 35,
        division = 36,
        noteHold = 37,
        quantise = 38,
        sequencerOn = 39,
        stepLength = 40,
        stepCount = 41,
        step1 = 42, // step1 + k for step k + 1, up to step 16
        ownTempo = 58
    };
}

constexpr int numSteps = 16;

enum class ParameterKind
{
    floating, // a float in its range, on JUCE's default grid of 0.01
    integer,  // whole numbers in its range
    boolean,  // off or on; a slot counts as on strictly above one half
    choice    // an index into the value names
};

/** The names of a parameter's values, for the kinds whose values have names. */
struct ValueNames
{
    const char* const* names = nullptr;
    int count = 0;

    constexpr const char* operator[] (int index) const noexcept { return names[index]; }
};

inline constexpr const char* modeNameList[] { "STUTTER", "CRUSH", "MODULATOR", "GATER", "STRETCHER", "SCATTER" };
inline constexpr const char* modeShortNameList[] { "STTR", "CRSH", "MODR", "GATE", "STRT", "SCAT" };
inline constexpr const char* filterTypeNameList[] { "LPF", "HPF", "BPF" };
inline constexpr const char* divisionNameList[] { "Off", "1/2", "1/4", "1/8", "1/16", "1/32" };
inline constexpr const char* quantiseNameList[] { "Off", "1/4", "1/8", "1/16", "1/32" };
inline constexpr const char* stepLengthNameList[] { "1/8", "1/16", "1/32" };
/** A step plays a mode, or rests ("-"). */
inline constexpr const char* stepNameList[] { "-", modeNameList[0], modeNameList[1], modeNameList[2],
                                              modeNameList[3], modeNameList[4], modeNameList[5] };

inline constexpr ValueNames modeNames { modeNameList, 6 };
inline constexpr ValueNames modeShortNames { modeShortNameList, 6 };
inline constexpr ValueNames filterTypeNames { filterTypeNameList, 3 };
inline constexpr ValueNames divisionNames { divisionNameList, 6 };
inline constexpr ValueNames quantiseNames { quantiseNameList, 5 };
inline constexpr ValueNames stepLengthNames { stepLengthNameList, 3 };
inline constexpr ValueNames stepNames { stepNameList, 7 };

/** Beats (quarter notes) per grid step of each division, quantise and step-length choice. A
    division of 0 beats is "Off". */
inline constexpr float divisionBeats[] { 0.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f };
inline constexpr float quantiseBeats[] { 0.0f, 1.0f, 0.5f, 0.25f, 0.125f };
inline constexpr float stepLengthBeats[] { 0.5f, 0.25f, 0.125f };

/** One working value: the host parameter behind it (if any), how it is made and shown, and
    how the saved state carries it (as the attribute "p" followed by the slot number). */
struct ParameterSpec
{
    /** The host parameter's ID; the slots without a parameter have an ID for the state's
        readers and the render tool's help, but no host parameter. */
    const char* id;
    const char* name;
    ParameterKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    int slot;

    /** "Hz", "ms", "dB", "st" (semitones), "%" (a share 0..1 shown in percent), "BPM", or none. */
    const char* unit = "";

    /** For choices: the names of the indices 0..count-1; for the mode and the filter type the
        names hosts show for its values. */
    ValueNames valueNames {};

    /** The first state version that stores this slot, and what an older state gives it. */
    int sinceVersion = 1;
    float olderStateDefault = 0.0f;

    constexpr bool hasValueNames() const noexcept { return valueNames.count > 0; }

    /** The one range check: a value given in the parameter's own units, as the float it
        becomes, lies in the range (0.1 is the float nearest 0.1, so "rate=0.1" is accepted). */
    constexpr bool accepts (double value) const noexcept
    {
        const auto narrowed = (float) value;
        return narrowed >= minValue && narrowed <= maxValue;
    }
};

namespace detail
{
    /** A switch: off or on, default given. */
    constexpr ParameterSpec toggle (const char* id, const char* name, bool on, int slot, int since = 1, bool olderOn = false)
    {
        return { id, name, ParameterKind::boolean, 0.0f, 1.0f, on ? 1.0f : 0.0f, slot, "", {}, since, olderOn ? 1.0f : 0.0f };
    }

    /** A choice of names, default given by index. */
    constexpr ParameterSpec choice (const char* id, const char* name, ValueNames names, int defaultIndex, int slot, int since)
    {
        return { id, name, ParameterKind::choice, 0.0f, (float) (names.count - 1), (float) defaultIndex, slot, "", names, since, (float) defaultIndex };
    }

    /** A float parameter on JUCE's default grid. */
    constexpr ParameterSpec floating (const char* id, const char* name, float minValue, float maxValue, float defaultValue, int slot, const char* unit)
    {
        return { id, name, ParameterKind::floating, minValue, maxValue, defaultValue, slot, unit, {}, 1, defaultValue };
    }

    constexpr ParameterSpec step (int number, const char* name)
    {
        constexpr const char* ids[] { "step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8",
                                      "step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16" };
        return choice (ids[number - 1], name, stepNames, 0, Slot::step1 + number - 1, 2);
    }
} // namespace detail

/** The host parameters in creation order; the index is what hosts see and must not change, so
    new parameters are only ever appended. */
inline constexpr std::array<ParameterSpec, numHostParameters> parameterSpecs { {
    detail::floating ("amount", "Amount", 0.0f, 1.0f, 0.0f, Slot::amount, "%"),
    detail::floating ("rate", "Rate", 0.1f, 10.0f, 1.0f, Slot::rate, "Hz"),
    detail::floating ("crush", "Crush", 0.0f, 1.0f, 0.0f, Slot::crush, "%"),
    detail::floating ("pitch", "Pitch", -12.0f, 12.0f, 0.0f, Slot::pitch, "st"),
    detail::floating ("drywet", "Dry/Wet", 0.0f, 1.0f, 1.0f, Slot::dryWet, "%"),
    detail::floating ("gain", "Gain", -40.0f, 40.0f, 0.0f, Slot::gain, "dB"),
    { "mode", "Mode", ParameterKind::integer, 0.0f, 5.0f, 0.0f, Slot::mode, "", modeNames },
    detail::toggle ("freeze", "Freeze", false, Slot::freeze),
    detail::toggle ("reverse", "Reverse", false, Slot::reverse),
    detail::floating ("sfreq1", "Low Freq", 20.0f, 20000.0f, 200.0f, Slot::bandFreq1, "Hz"),
    detail::floating ("sfreq2", "Mid Freq", 20.0f, 20000.0f, 800.0f, Slot::bandFreq1 + 1, "Hz"),
    detail::floating ("sfreq3", "High Freq", 20.0f, 20000.0f, 3000.0f, Slot::bandFreq1 + 2, "Hz"),
    detail::floating ("sfreq4", "Air Freq", 20.0f, 20000.0f, 8000.0f, Slot::bandFreq1 + 3, "Hz"),
    detail::floating ("swid1", "Low Width", 0.0f, 1.0f, 0.5f, Slot::bandWidth1, "%"),
    detail::floating ("swid2", "Mid Width", 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 1, "%"),
    detail::floating ("swid3", "High Width", 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 2, "%"),
    detail::floating ("swid4", "Air Width", 0.0f, 1.0f, 0.5f, Slot::bandWidth1 + 3, "%"),
    detail::floating ("mfreq", "Filter Cutoff", 20.0f, 20000.0f, 1000.0f, Slot::cutoff, "Hz"),
    detail::floating ("mres", "Filter Reso", 0.1f, 10.0f, 0.707f, Slot::resonance, ""),
    detail::floating ("mlfo", "Filter LFO", 0.1f, 10.0f, 0.5f, Slot::filterLfoRate, "Hz"),
    detail::floating ("mdepth", "Filter Depth", 0.0f, 1.0f, 0.0f, Slot::filterLfoDepth, "%"),
    { "mtype", "Filter Mode", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::filterType, "", filterTypeNames },
    detail::floating ("menv", "Filter Env", 0.0f, 1.0f, 0.0f, Slot::filterEnvelope, "%"),
    detail::floating ("gmix", "Grain Mix", 0.0f, 1.0f, 0.0f, Slot::grainMix, "%"),
    detail::floating ("gtime", "Grain Time", 10.0f, 1000.0f, 250.0f, Slot::grainTime, "ms"),
    detail::floating ("gfb", "Grain Fbk", 0.0f, 0.95f, 0.3f, Slot::grainFeedback, "%"),
    detail::floating ("gpitch", "Grain Pitch", -12.0f, 12.0f, 0.0f, Slot::grainPitch, "st"),
    detail::floating ("gspray", "Grain Spray", 0.0f, 1.0f, 0.2f, Slot::grainSpray, "%"),
    detail::floating ("pan", "Pan", -1.0f, 1.0f, 0.0f, Slot::pan, ""),
    detail::floating ("panrate", "Auto Pan Rate", 0.0f, 10.0f, 0.0f, Slot::autoPanRate, "Hz"),
    detail::floating ("pandep", "Auto Pan Depth", 0.0f, 1.0f, 0.0f, Slot::autoPanDepth, "%"),
    // The filter and auto-trigger switches had slots before they had host parameters.
    detail::toggle ("filter", "Filter", false, Slot::filterOn),
    detail::toggle ("auto", "Auto Trigger", false, Slot::autoTriggerEnable),
    detail::choice ("division", "Sync Division", divisionNames, 0, Slot::division, 2),
    // A state from before held notes keeps the timed events it was saved with.
    detail::toggle ("hold", "Note Hold", true, Slot::noteHold, 2, false),
    detail::choice ("quantise", "Quantise", quantiseNames, 0, Slot::quantise, 2),
    detail::toggle ("seq", "Sequencer", false, Slot::sequencerOn, 2),
    detail::choice ("seqrate", "Step Length", stepLengthNames, 1, Slot::stepLength, 2),
    { "seqlen", "Steps", ParameterKind::integer, 1.0f, 16.0f, 16.0f, Slot::stepCount, "", {}, 2, 16.0f },
    detail::step (1, "Step 1"),
    detail::step (2, "Step 2"),
    detail::step (3, "Step 3"),
    detail::step (4, "Step 4"),
    detail::step (5, "Step 5"),
    detail::step (6, "Step 6"),
    detail::step (7, "Step 7"),
    detail::step (8, "Step 8"),
    detail::step (9, "Step 9"),
    detail::step (10, "Step 10"),
    detail::step (11, "Step 11"),
    detail::step (12, "Step 12"),
    detail::step (13, "Step 13"),
    detail::step (14, "Step 14"),
    detail::step (15, "Step 15"),
    detail::step (16, "Step 16"),
} };

/** The slots without a host parameter. */
inline constexpr std::array<ParameterSpec, 4> internalSlotSpecs { {
    detail::toggle ("autoblock", "Auto Trigger Block", false, Slot::autoTriggerBlock),
    { "reserved31", "Reserved", ParameterKind::floating, -1.0e9f, 1.0e9f, 60.0f, Slot::reserved31, "", {}, 1, 60.0f },
    { "reserved32", "Reserved", ParameterKind::floating, -1.0e9f, 1.0e9f, 0.0f, Slot::reserved32, "", {}, 1, 0.0f },
    // The tempo that stands in when the host gives none.
    { "tempo", "Own Tempo", ParameterKind::floating, 20.0f, 300.0f, 120.0f, Slot::ownTempo, "BPM", {}, 2, 120.0f },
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

/** Every slot's description, whether a host parameter is behind it or not. */
constexpr const ParameterSpec& slotSpecFor (int slot) noexcept
{
    if (const auto* spec = findParameterSpec (slot))
        return *spec;

    for (const auto& spec : internalSlotSpecs)
        if (spec.slot == slot)
            return spec;

    return internalSlotSpecs[0];
}

/** A host parameter by its ID, or nullptr. */
inline const ParameterSpec* findParameterSpec (const char* id) noexcept
{
    for (const auto& spec : parameterSpecs)
        if (std::string_view (spec.id) == id)
            return &spec;

    return nullptr;
}

namespace detail
{
    constexpr std::array<float, numSlots> makeSlotDefaults() noexcept
    {
        std::array<float, numSlots> values {};

        for (int slot = 0; slot < numSlots; ++slot)
            values[(std::size_t) slot] = slotSpecFor (slot).defaultValue;

        return values;
    }
} // namespace detail

/** Slot defaults: each slot's default from its description. */
inline constexpr std::array<float, numSlots> slotDefaults = detail::makeSlotDefaults();

//==============================================================================
/** What a MIDI controller does: the parameter it sets, and how its value 0..1 maps there. */
struct ControllerSpec
{
    int controllerNumber;
    const char* parameterId;
    bool exponential; // from the range's minimum to its maximum by equal ratios, else linearly
};

/** Controllers 1, 7 and 74: amount, dry/wet, and the rate from 0.1 Hz to 10 Hz exponentially. */
inline constexpr std::array<ControllerSpec, 3> controllerSpecs { { { 1, "amount", false },
                                                                   { 7, "drywet", false },
                                                                   { 74, "rate", true } } };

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
