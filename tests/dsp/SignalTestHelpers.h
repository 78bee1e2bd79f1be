#pragma once

#include "engine/KorvaxProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Signals, measurements and a processor rig shared by the glitch and DSP tests. */
namespace signal_testing
{
using Signal = std::vector<float>;

//==============================================================================
/** A ramp step that keeps every sample index exactly representable up to 2^24 samples, so an
    output sample tells which input sample it came from. */
constexpr float rampStep = 1.0f / 1048576.0f;

inline float rampValue (std::int64_t index) { return (float) index * rampStep; }
inline long rampIndex (float value) { return std::lround ((double) value / (double) rampStep); }

inline Signal sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    Signal s ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate);

    return s;
}

inline Signal noise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    Signal s ((size_t) numSamples);

    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return s;
}

inline double rms (const Signal& s, size_t start, size_t end)
{
    double sum = 0.0;

    for (auto i = start; i < end; ++i)
        sum += (double) s[i] * (double) s[i];

    return std::sqrt (sum / (double) (end - start));
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Frequency from the rising zero crossings in [start, end), interpolated between samples. */
inline double measureFrequency (const Signal& s, double sampleRate, size_t start, size_t end)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (auto i = start + 1; i < end; ++i)
    {
        const auto a = (double) s[i - 1];
        const auto b = (double) s[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto t = (double) (i - 1) + a / (a - b);

            if (crossings == 0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

//==============================================================================
/**
    A prepared processor fed block by block as a host would, keeping the whole input and output
    history indexed by sample time since preparation. The input comes from a generator of time
    and channel (a ramp on both channels by default).
*/
class ProcessorRig
{
public:
    using Source = std::function<float (std::int64_t time, int channel)>;

    explicit ProcessorRig (double rate = 44100.0, int blockSizeToUse = 512, int numChannelsToUse = 2)
        : sampleRate (rate), blockSize (blockSizeToUse), numChannels (numChannelsToUse),
          processor (std::make_unique<KorvaxProcessor>())
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
        processor->setRandomSeed (20240611);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        source = [] (std::int64_t t, int) { return rampValue (t); };
    }

    /** Changes a setting as the editor does: the slot and its host parameter together. */
    void set (int slot, float value) { processor->setSlotValue (slot, value); }

    /** Sends a note-on with the next block, at its first sample or at sampleOffset. */
    void noteOn (int velocity = 100, int sampleOffset = 0)
    {
        pendingMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), sampleOffset);
    }

    /** Presses a mode button as the editor does: latches it, then asks for an event. */
    void latchModeButton()
    {
        processor->glitchEngaged = true;
        processor->triggerPending = true;
    }

    void releaseModeButton() { processor->glitchEngaged = false; }

    /** One block of numSamples (the pending MIDI goes with it). */
    void runBlock (int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        const auto start = now();

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, source (start + i, ch));

        for (int i = 0; i < numSamples; ++i)
        {
            input[0].push_back (buffer.getSample (0, i));
            input[1].push_back (buffer.getSample (numChannels > 1 ? 1 : 0, i));
        }

        processor->processBlock (buffer, pendingMidi);
        pendingMidi.clear();

        for (int i = 0; i < numSamples; ++i)
        {
            output[0].push_back (buffer.getSample (0, i));
            output[1].push_back (buffer.getSample (numChannels > 1 ? 1 : 0, i));
        }
    }

    /** numSamples in blocks of the rig's block size (the last one may be shorter). */
    void run (std::int64_t numSamples)
    {
        while (numSamples > 0)
        {
            const auto n = (int) std::min<std::int64_t> (numSamples, blockSize);
            runBlock (n);
            numSamples -= n;
        }
    }

    std::int64_t now() const { return (std::int64_t) output[0].size(); }

    float in (std::int64_t t, int channel = 0) const { return input[(size_t) channel][(size_t) t]; }
    float out (std::int64_t t, int channel = 0) const { return output[(size_t) channel][(size_t) t]; }

    /** The input sample time a ramp output sample came from. */
    long sourceOf (std::int64_t t, int channel = 0) const { return rampIndex (out (t, channel)); }

    /** The first time in [from, to) at which the output differs from the input, or to. */
    std::int64_t firstChange (std::int64_t from, std::int64_t to) const
    {
        for (auto t = from; t < to; ++t)
            if (out (t, 0) != in (t, 0) || out (t, 1) != in (t, 1))
                return t;

        return to;
    }

    /** The first time in [from, to) from which the output equals the input up to to, or to. */
    std::int64_t passesFrom (std::int64_t from, std::int64_t to) const
    {
        auto t = to;

        while (t > from && out (t - 1, 0) == in (t - 1, 0) && out (t - 1, 1) == in (t - 1, 1))
            --t;

        return t;
    }

    const Signal& outputSignal (int channel) const { return output[(size_t) channel]; }

    /** The largest sample-to-sample step of the output in [from, to), over both channels. */
    float largestStep (std::int64_t from, std::int64_t to) const
    {
        auto largest = 0.0f;

        for (auto t = std::max<std::int64_t> (from, 1); t < to; ++t)
            for (int ch = 0; ch < 2; ++ch)
                largest = std::max (largest, std::abs (out (t, ch) - out (t - 1, ch)));

        return largest;
    }

    double sampleRate;
    int blockSize;
    int numChannels;
    std::unique_ptr<KorvaxProcessor> processor;
    Source source;

private:
    juce::MidiBuffer pendingMidi;
    Signal input[2], output[2];
};
} // namespace signal_testing
