#pragma once

#include "common/ProcessorRig.h"

#include <functional>
#include <vector>

namespace testing_support
{
/** A named way of setting up the chain, as a test, a benchmark or a fuzzer runs it. */
struct Scenario
{
    juce::String name;
    std::function<void (ProcessorRig&)> apply;
    int numChannels = 2;
    /** Blocks between the note-ons a run sends; 0 sends none. */
    int blocksBetweenNotes = 0;
    /** A glitch event must still be running at the end of a run. */
    bool holdsAnEvent = false;
    /** A loaded sample must be looping into the input. */
    bool playsASample = false;
};

/** Every stage at work: glitch amount and rate, crush, pitch, the meta filter with LFO and
    envelope, band widths away from 0.5, grains with pitch, spray and feedback, pan and auto-pan,
    and a mix that keeps the dry path. Starts no event: that is the caller's choice. */
void engageEveryStage (ProcessorRig& rig);

/** Each stage engaged alone. */
void engageCrush (ProcessorRig& rig);
void engagePitch (ProcessorRig& rig);
void engageFilter (ProcessorRig& rig);
void engageSpatialWidths (ProcessorRig& rig);
void engageGrains (ProcessorRig& rig);
void engagePanning (ProcessorRig& rig);

/** A STUTTER event held by the latched mode button. */
void holdStutter (ProcessorRig& rig);

/** A step pattern of STUTTER, GATER, SCATTER and CRUSH sixteenths, on whatever clock runs. */
void playPattern (ProcessorRig& rig);

/** The defaults, each stage engaged alone, then the whole chain with a held stutter: what each
    stage costs and what it does, one at a time. */
std::vector<Scenario> stageScenarios();

/** Every glitch mode started by notes and held by its button, freeze, reverse, the random
    auto-trigger, the whole chain under each mode, and the whole chain with host tempo sync and
    a looping sample in stereo and in mono: every path through the engine. */
std::vector<Scenario> glitchScenarios();

/** Both lists, stages first. */
std::vector<Scenario> allScenarios();
} // namespace testing_support
