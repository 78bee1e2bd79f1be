/*
 * Prepares a processor with a fixed seed and a test signal generated once, then feeds it that
 * signal block by block, so rigs with the same rate and block size get the same input. Settings go
 * to a processor that is already prepared, mostly through set. The engage functions each turn on
 * one part of the chain, and getStageSetups pairs them with names so that a caller can apply one
 * to a fresh rig.
 */
#include "bench/BenchRig.h"

#include <cmath>

using namespace vexatone;

// The signal holds 65536 frames a channel, about 1.37 s at 48 kHz, and is read in a circle.
BenchRig::BenchRig (double rate, int size)
    : sampleRate (rate), blockSize (size), signal (2, 1 << 16), block (2, size)
{
    // Two tones and some noise, generated once: making the signal is not part of the cost.
    juce::Random random (2024);

    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const auto t = (double) i / sampleRate;
        // Between -0.1 and 0.1, so with a tone of 0.4 the peak stays within 0.5. It is added on
        // the left and subtracted on the right, which keeps the two channels different.
        const auto noise = 0.1f * (2.0f * random.nextFloat() - 1.0f);
        signal.setSample (0, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)) + noise);
        signal.setSample (1, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t)) - noise);
    }

    processor = std::make_unique<KorvaxProcessor>();
    processor->setRandomSeed (99);
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void BenchRig::set (int slot, float value)
{
    // The value is in the parameter's own units, 7.0 for the pitch for example; the host call
    // expects 0 to 1, hence the conversion.
    if (auto* parameter = processor->getParameterForSlot (slot))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        processor->setSlotValue (slot, value);
}

void BenchRig::processBlock (juce::MidiBuffer& midi)
{
    // Copies in pieces because the signal may end inside a block: with blocks of 100 and 36 frames
    // left, the first pass copies 36, the position wraps to 0 and the second copies 64.
    for (int done = 0; done < blockSize;)
    {
        const auto n = juce::jmin (blockSize - done, signal.getNumSamples() - signalPosition);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, done, signal, ch, signalPosition, n);

        done += n;
        signalPosition = (signalPosition + n) % signal.getNumSamples();
    }

    processor->processBlock (block, midi);
    position += blockSize;
}

//==============================================================================
void BenchRig::engageCrush (BenchRig& rig)
{
    rig.set (Slot::crush, 0.6f);
}

void BenchRig::engagePitch (BenchRig& rig)
{
    rig.set (Slot::pitch, 7.0f);
}

void BenchRig::engageFilter (BenchRig& rig)
{
    rig.set (Slot::filterOn, 1.0f);
    rig.set (Slot::filterLfoDepth, 0.6f);
    rig.set (Slot::filterLfoRate, 2.0f);
    rig.set (Slot::filterEnvelope, 0.5f);
    rig.set (Slot::resonance, 3.0f);
}

void BenchRig::engageSpatialWidths (BenchRig& rig)
{
    const float widths[] { 0.9f, 0.2f, 0.8f, 0.1f };

    // The four widths are reached by offset, so their slots must stay numbered in a row from
    // bandWidth1.
    for (int b = 0; b < 4; ++b)
        rig.set (Slot::bandWidth1 + b, widths[b]);
}

void BenchRig::engageGrains (BenchRig& rig)
{
    rig.set (Slot::grainMix, 0.5f);
    rig.set (Slot::grainSpray, 0.8f);
}

void BenchRig::engageAutoPan (BenchRig& rig)
{
    rig.set (Slot::autoPanRate, 1.5f);
    rig.set (Slot::autoPanDepth, 0.8f);
}

// The two flags are set on the processor itself, after the mode, amount and rate, so those values
// are in place when the next block sees the flags.
void BenchRig::holdStutter (BenchRig& rig)
{
    rig.set (Slot::mode, 0.0f);
    rig.set (Slot::amount, 0.5f);
    rig.set (Slot::rate, 4.0f);
    rig.getProcessor().glitchEngaged = true;
    rig.getProcessor().triggerPending = true;
}

// The functions write different slots, so none undoes what another has set.
void BenchRig::engageEverything (BenchRig& rig)
{
    holdStutter (rig);
    engageCrush (rig);
    engagePitch (rig);
    engageFilter (rig);
    engageSpatialWidths (rig);
    engageGrains (rig);
    engageAutoPan (rig);
}

std::vector<BenchRig::Setup> BenchRig::getStageSetups()
{
    return {
        { "defaults (history, widths 0.5, feeds)", [] (BenchRig&) {} },
        { "crush 0.6", engageCrush },
        { "pitch +7", engagePitch },
        { "filter, LFO depth, envelope", engageFilter },
        { "spatial widths off 0.5", engageSpatialWidths },
        { "grain mix 0.5, spray 0.8", engageGrains },
        { "auto-pan", engageAutoPan },
        { "held STUTTER event", holdStutter },
        { "full chain (all of the above)", engageEverything },
    };
}
