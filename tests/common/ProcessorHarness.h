#pragma once

#include "engine/KorvaxProcessor.h"

#include <memory>
#include <optional>

namespace testing_support
{
/** A play head that reports a fixed tempo, or no tempo at all. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (std::optional<double> bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};

/** A prepared processor and a block buffer, as a host would drive it. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 44100.0, int blockSize = 512, int channels = 2)
        : buffer (channels, blockSize)
    {
        processor = std::make_unique<KorvaxProcessor>();
        processor->setRandomSeed (1234);
        processor->setPlayConfigDetails (channels, channels, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        buffer.clear();
    }

    /** Runs one block of whatever the buffer holds (silence after clearSignal). */
    void run (const juce::MidiBuffer& midi = {})
    {
        juce::MidiBuffer copy (midi);
        processor->processBlock (buffer, copy);
    }

    void clearSignal() { buffer.clear(); }

    /** Fills every channel with a constant. */
    void fill (float value)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
    }

    /** Sets a host parameter by its slot, as host automation would. */
    void automate (int slot, float value)
    {
        auto* p = processor->getParameterForSlot (slot);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::unique_ptr<KorvaxProcessor> processor;
    juce::AudioBuffer<float> buffer;
};

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}
} // namespace testing_support
