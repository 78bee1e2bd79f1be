#pragma once

#include "engine/KorvaxProcessor.h"

/** Shared checks of the fuzz targets: what must hold for the processor whatever it was fed. */
namespace fuzzing
{
constexpr double fuzzSampleRate = 48000.0;
constexpr int fuzzBlockSize = 256;

/** A processor set up as a host does before playback (seeded, so a run repeats exactly). */
std::unique_ptr<KorvaxProcessor> makeProcessor (bool prepare);

/** Plays blocks of a tone with a note-on in the first, so a glitch event runs with whatever
    settings the processor holds; fails unless every output sample is finite. */
void playAndCheckOutput (KorvaxProcessor& processor, int numBlocks = 2);

/** Fails unless every working value is a finite number and, once a block has refreshed them,
    every parameter-backed slot lies in its parameter's range. */
void checkSlotsUsable (KorvaxProcessor& processor);
} // namespace fuzzing
