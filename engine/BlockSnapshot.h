#pragma once

#include "engine/EventScheduler.h"
#include "engine/GlitchEngine.h"
#include "engine/MetaFilter.h"
#include "engine/ParameterTable.h"
#include "engine/SpatialBands.h"
#include "engine/StereoGrainDelay.h"

#include <array>

/**
    Every setting one block runs with, taken once from the working values at its start and read
    by every stage from here: a write from another thread takes effect at the next block, and no
    stage reads a slot of its own accord.
*/
struct BlockSnapshot
{
    using SlotArray = std::array<float, vexatone::numSlots>;

    float sampleRate = 44100.0f;

    GlitchEngine::BlockSettings glitch;

    float crush = 0.0f;

    bool pitchActive = false;
    float pitchRatio = 1.0f;

    struct Filter
    {
        bool on = false;
        MetaFilter::Type type = MetaFilter::Type::lowPass;
        float cutoffHz = 1000.0f;
        float resonance = 0.707f;
        float lfoRateHz = 0.5f;
        float lfoDepth = 0.0f;
        float envelopeAmount = 0.0f;
        bool envelopeOn = false;
    } filter;

    std::array<float, SpatialBands::numBands> bandFrequencies {}, bandWidths {};

    float grainMix = 0.0f;
    StereoGrainDelay::Settings grain;

    float pan = 0.0f;
    float autoPanDepth = 0.0f;
    float autoPanRateHz = 0.0f;

    float dryWet = 1.0f;
    float outputGain = 1.0f;

    /** Held notes, quantise and the step pattern. */
    EventScheduler::Settings events;

    /** The settings the slot values stand for at a sample rate and a tempo (BPM, 0 unknown). */
    static BlockSnapshot fromSlots (const SlotArray& slots, float sampleRate, double bpm) noexcept;
};
