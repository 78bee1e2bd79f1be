#include "engine/ParameterTable.h"

namespace vexatone
{
const std::array<ParameterSpec, numHostParameters> parameterSpecs { {
    { "amount", "Amount", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::amount },
    { "rate", "Rate", ParameterKind::floating, 0.1f, 10.0f, 1.0f, Slot::rate },
    { "crush", "Crush", ParameterKind::floating, 0.0f, 1.0f, 0.0f, Slot::crush },
    { "pitch", "Pitch", ParameterKind::floating, -12.0f, 12.0f, 0.0f, Slot::pitch },
    { "drywet", "Dry/Wet", ParameterKind::floating, 0.0f, 1.0f, 1.0f, Slot::dryWet },
    { "gain", "Gain", ParameterKind::floating, -40.0f, 40.0f, 0.0f, Slot::gain },
    { "mode", "Mode", ParameterKind::integer, 0.0f, 5.0f, 0.0f, Slot::mode },
    { "freeze", "Freeze", ParameterKind::boolean, 0.0f, 1.0f, 0.0f, Slot::freeze },
    { "reverse", "Reverse", ParameterKind::boolean, 0.0f, 1.0f, 0.0f, Slot::reverse },
    { "sfreq1", "Low Freq", ParameterKind::floating, 20.0f, 20000.0f, 200.0f, 4 },
    { "sfreq2", "Mid Freq", ParameterKind::floating, 20.0f, 20000.0f, 800.0f, 5 },
    { "sfreq3", "High Freq", ParameterKind::floating, 20.0f, 20000.0f, 3000.0f, 6 },
    { "sfreq4", "Air Freq", ParameterKind::floating, 20.0f, 20000.0f, 8000.0f, 7 },
    { "swid1", "Low Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, 8 },
    { "swid2", "Mid Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, 9 },
    { "swid3", "High Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, 10 },
    { "swid4", "Air Width", ParameterKind::floating, 0.0f, 1.0f, 0.5f, 11 },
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

const std::array<float, numSlots> slotDefaults { {
    0.0f, 1.0f, 0.0f, 0.0f,                  // amount, rate, crush, pitch
    200.0f, 800.0f, 3000.0f, 8000.0f,        // band frequencies
    0.5f, 0.5f, 0.5f, 0.5f,                  // band widths
    1000.0f, 0.707f, 0.5f, 0.0f, 0.0f,       // cutoff, Q, LFO rate, LFO depth, filter type
    0.0f, 0.0f, 1.0f,                        // gain, mode, dry/wet
    0.0f, 0.0f, 0.0f,                        // freeze, reverse, auto-trigger block
    0.0f, 250.0f, 0.3f, 0.0f, 0.2f,          // grain mix, time, feedback, pitch, spray
    0.0f, 0.0f, 0.0f,                        // pan, auto-pan rate, auto-pan depth
    60.0f, 0.0f,                             // reserved
    0.0f, 0.0f,                              // filter on, auto-trigger enable
    0.0f                                     // filter envelope amount
} };
} // namespace vexatone
