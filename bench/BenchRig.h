#pragma once

#include "engine/KorvaxProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/**
    A KorvaxProcessor driven as a host drives it, with a looping stereo test signal (tones and
    noise) copied into every block, and the named settings the benchmarks compare.
*/
class BenchRig
{
public:
    BenchRig (double sampleRate, int blockSize);

    /** Sets a slot through its host parameter, as automation does; slots without one directly. */
    void set (int slot, float value);

    /** Copies the next stretch of the test signal into the block and runs processBlock. */
    void processBlock (juce::MidiBuffer& midi);

    KorvaxProcessor& getProcessor() noexcept { return *processor; }
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Frames processed so far. */
    juce::int64 getPosition() const noexcept { return position; }

    /** One named configuration of the chain. */
    struct Setup
    {
        juce::String name;
        std::function<void (BenchRig&)> apply;
    };

    /** The defaults, each stage engaged alone, then the whole chain. */
    static std::vector<Setup> getStageSetups();

    static void engageCrush (BenchRig&);
    static void engagePitch (BenchRig&);
    static void engageFilter (BenchRig&);
    static void engageSpatialWidths (BenchRig&);
    static void engageGrains (BenchRig&);
    static void engageAutoPan (BenchRig&);
    static void holdStutter (BenchRig&);
    static void engageEverything (BenchRig&);

private:
    const double sampleRate;
    const int blockSize;
    std::unique_ptr<KorvaxProcessor> processor;
    juce::AudioBuffer<float> signal, block;
    int signalPosition = 0;
    juce::int64 position = 0;
};
