/*
 * Turns raw slot values into the units the stages work in: semitones into ratios, milliseconds and
 * beats into samples, decibels into a linear gain. The result depends on the slots, the sample
 * rate and the tempo, with no state kept between calls. Order matters for the musical lengths: the
 * tempo gives samples per beat, that gives the synced slice length, and the sequenced one is
 * chosen last.
 */
#include "engine/BlockSnapshot.h"

#include "engine/GrainDelay.h"

#include <algorithm>
#include <cmath>

using namespace vexatone;

BlockSnapshot BlockSnapshot::fromSlots (const SlotArray& slots, float sampleRate, double bpm) noexcept
{
    auto at = [&slots] (int slot)
    { return slots[(size_t) slot]; };
    const auto sr = sampleRate;

    BlockSnapshot s;
    s.sampleRate = sr;

    s.glitch.sampleRate = sr;
    s.glitch.amount = at (Slot::amount);
    s.glitch.rate = at (Slot::rate);
    // The cast truncates before the clamp, so 2.9 selects mode 2 and 7 selects mode 5.
    s.glitch.mode = std::clamp ((int) at (Slot::mode), 0, 5);
    s.glitch.freeze = isSwitchOn (at (Slot::freeze));
    s.glitch.reverse = isSwitchOn (at (Slot::reverse));
    s.glitch.autoBlock = isSwitchOn (at (Slot::autoTriggerBlock));
    s.glitch.autoEnable = isSwitchOn (at (Slot::autoTriggerEnable));

    s.crush = at (Slot::crush);

    const auto pitchSemitones = at (Slot::pitch);
    // Shifts within 0.05 semitones of zero count as off; the ratio is worked out regardless, 12
    // semitones giving 2.
    s.pitchActive = std::abs (pitchSemitones) > 0.05f;
    s.pitchRatio = std::pow (2.0f, pitchSemitones / 12.0f);

    s.filter.on = isSwitchOn (at (Slot::filterOn));
    s.filter.type = MetaFilter::typeFromSlot (at (Slot::filterType));
    s.filter.cutoffHz = at (Slot::cutoff);
    s.filter.resonance = at (Slot::resonance);
    s.filter.lfoRateHz = at (Slot::filterLfoRate);
    s.filter.lfoDepth = at (Slot::filterLfoDepth);
    s.filter.envelopeAmount = at (Slot::filterEnvelope);
    s.filter.envelopeOn = s.filter.envelopeAmount > offThreshold;

    // Relies on the slots of each band setting being numbered consecutively from band 1.
    for (int b = 0; b < SpatialBands::numBands; ++b)
    {
        s.bandFrequencies[(size_t) b] = at (Slot::bandFreq1 + b);
        s.bandWidths[(size_t) b] = at (Slot::bandWidth1 + b);
    }

    s.grainMix = at (Slot::grainMix);
    // Milliseconds to samples: 250 at 48 kHz gives 12000. The upper bound keeps the delay at least
    // four samples short of the buffer's size.
    s.grain.delaySamples = std::clamp (at (Slot::grainTime) * 0.001f * sr, 1.0f, (float) (GrainDelay::bufferSize - 4));
    // Staying below 1 makes the repeats die away.
    s.grain.feedback = std::clamp (at (Slot::grainFeedback), 0.0f, 0.95f);
    s.grain.grainRatio = std::pow (2.0f, at (Slot::grainPitch) / 12.0f);
    s.grain.spraySamples = std::clamp (at (Slot::grainSpray), 0.0f, 1.0f) * 0.05f * sr;

    s.pan = at (Slot::pan);
    s.autoPanDepth = at (Slot::autoPanDepth);
    s.autoPanRateHz = at (Slot::autoPanRate);

    // Musical time: grid lengths in beats, a slice on the grid in samples.
    auto choiceIndex = [&] (int slot, int count)
    { return std::clamp ((int) at (slot), 0, count - 1); };
    // At 48 kHz and 120 BPM a beat is 24000 samples; an unknown tempo gives 0 and avoids dividing
    // by it.
    const auto samplesPerBeat = bpm > 0.0 ? (double) sr * 60.0 / bpm : 0.0;
    const auto divisionBeatsNow = (double) divisionBeats[choiceIndex (Slot::division, (int) std::size (divisionBeats))];
    const auto stepBeats = (double) stepLengthBeats[choiceIndex (Slot::stepLength, (int) std::size (stepLengthBeats))];

    s.glitch.syncedSliceLength = divisionBeatsNow * samplesPerBeat;
    s.events.noteHold = isSwitchOn (at (Slot::noteHold));
    s.events.quantiseBeats = quantiseBeats[choiceIndex (Slot::quantise, (int) std::size (quantiseBeats))];
    s.events.pattern.on = isSwitchOn (at (Slot::sequencerOn));
    s.events.pattern.stepBeats = stepBeats;
    s.events.pattern.numSteps = std::clamp ((int) at (Slot::stepCount), 1, numSteps);

    for (int k = 0; k < numSteps; ++k)
        s.events.pattern.steps[(size_t) k] = choiceIndex (Slot::step1 + k, stepNames.count);

    // A division of zero beats leaves the step length to set the slice. Without a tempo both
    // products are 0, so the result is 0 too.
    s.events.sequencedSliceLength = s.glitch.syncedSliceLength > 0.0 ? s.glitch.syncedSliceLength : stepBeats * samplesPerBeat;

    s.dryWet = at (Slot::dryWet);
    const auto gainDb = at (Slot::gain);
    // At -100 dB or below the gain is exactly zero, not a tiny factor; -6 dB gives about 0.501.
    s.outputGain = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;

    return s;
}
