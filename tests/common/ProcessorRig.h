#pragma once

#include "common/FixedTempoPlayHead.h"
#include "common/TransportPlayHead.h"
#include "engine/KorvaxProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support
{
/** A ramp step that keeps every sample index exactly representable up to 2^24 samples, so an
    output sample tells which input sample it came from. */
constexpr float rampStep = 1.0f / 1048576.0f;

inline float rampValue (std::int64_t index) { return (float) index * rampStep; }
inline long rampIndex (float value) { return std::lround ((double) value / (double) rampStep); }

/**
    The one way tests, benchmarks and fuzzers drive a KorvaxProcessor as a host does: a seeded
    processor on the heap (its fixed buffers take megabytes, too much for a stack), prepared at
    a rate and block size with a mono or stereo layout.

    Three ways to feed it, for three kinds of check:
    - buffer and process(): one block in place, whatever the test wrote into it;
    - fillNextInput() and process(): the next stretch of the input (the source, or a looped
      recording) with nothing kept, for long runs and timed loops;
    - run() and runBlock(): the input and output kept, indexed by sample time since preparation,
      for checks of when and where the output changed.
*/
class ProcessorRig
{
public:
    using Source = std::function<float (std::int64_t time, int channel)>;

    static constexpr juce::int64 defaultSeed = 20240611;

    struct Options
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
        int numChannels = 2;
        juce::int64 seed = defaultSeed;
        /** Off for checks of what a host may do before playback (restore a state, open the editor). */
        bool prepare = true;
        /** The build of the processor's loops; it must run here. */
        CpuFeatures::Level level = CpuFeatures::best();
    };

    explicit ProcessorRig (double sampleRate = 44100.0, int blockSize = 512, int numChannels = 2);
    explicit ProcessorRig (const Options& options);
    ~ProcessorRig();

    ProcessorRig (const ProcessorRig&) = delete;
    ProcessorRig& operator= (const ProcessorRig&) = delete;

    //==============================================================================
    /** Changes a setting as the editor does: the slot and its host parameter together. */
    void set (int slot, float value);

    /** Changes a setting as host automation does: through its parameter, or the slot itself
        where it has none. The slot follows at the next block. */
    void automate (int slot, float value);

    /** Presses a mode button as the editor does: latches it, then asks for an event. */
    void latchModeButton();
    void releaseModeButton();

    /** The host's tempo from now on; nothing reports no tempo at all. */
    void setHostTempo (std::optional<double> bpm);

    /** A playing host transport from now on, at a tempo in 4/4, its position following the
        frames processed since it was made; the test may steer it further. */
    TransportPlayHead& useTransport (double bpm);

    /** prepareToPlay again at the rig's rate and block size: filters and delays start afresh. */
    void prepare();

    //==============================================================================
    /** Runs processBlock on the buffer as it stands, with a copy of the MIDI (made without
        allocating, for MIDI of the usual size). */
    void process (const juce::MidiBuffer& midi = {});

    /** Fills every channel of the buffer with a constant. */
    void fill (float value);
    void clearSignal() { buffer.clear(); }

    /** Writes the next block of input into the buffer: the looped recording if there is one,
        else the source; nothing is kept. */
    void fillNextInput();

    /** From now on the input is this recording, repeated, copied block by block (cheap enough
        that timing it measures the processor, not the copy). */
    void loopInput (const juce::AudioBuffer<float>& recording);

    /** Two tones (220 and 331 Hz) and some noise, in stereo: a busy, repeatable input. */
    static juce::AudioBuffer<float> makeTonesAndNoise (double sampleRate, int numSamples = 1 << 16);

    /** The input starts again from its beginning (time 0 of the source, or of the recording). */
    void rewindInput();

    /** Plays numBlocks of the input, the first with this MIDI, and counts the output samples
        that are not finite. */
    int playCountingNonFinite (int numBlocks, const juce::MidiBuffer& firstBlockMidi = {});

    /** Output samples in the buffer that are not finite. */
    int countNonFiniteInBuffer() const;

    /** Frames fed through fillNextInput so far. */
    juce::int64 getPosition() const noexcept { return position; }

    /** Empty when every working value is a finite number and every parameter-backed slot lies
        in its parameter's range (as it must once a block has refreshed them; a rate synced to a
        division only has to be positive), else what is not. */
    juce::String describeUnusableSlots() const;

    //==============================================================================
    /** Sends a note-on with the next kept block, at its first sample or at sampleOffset. */
    void noteOn (int velocity = 100, int sampleOffset = 0);
    void noteOff (int sampleOffset = 0);

    /** One block of numSamples from the source, kept (the pending MIDI goes with it). */
    void runBlock (int numSamples);

    /** numSamples in kept blocks of the rig's block size (the last one may be shorter). */
    void run (std::int64_t numSamples);

    std::int64_t now() const { return (std::int64_t) output[0].size(); }

    float in (std::int64_t t, int channel = 0) const { return input[(size_t) channel][(size_t) t]; }
    float out (std::int64_t t, int channel = 0) const { return output[(size_t) channel][(size_t) t]; }

    /** The input sample time a ramp output sample came from. */
    long sourceOf (std::int64_t t, int channel = 0) const { return rampIndex (out (t, channel)); }

    /** The first time in [from, to) at which the output differs from the input, or to. */
    std::int64_t firstChange (std::int64_t from, std::int64_t to) const;

    /** The first time in [from, to) from which the output equals the input up to to, or to. */
    std::int64_t passesFrom (std::int64_t from, std::int64_t to) const;

    const std::vector<float>& outputSignal (int channel) const { return output[(size_t) channel]; }

    /** The largest sample-to-sample step of the output in [from, to), over both channels. */
    float largestStep (std::int64_t from, std::int64_t to) const;

    //==============================================================================
    const double sampleRate;
    const int blockSize;
    const int numChannels;
    std::unique_ptr<KorvaxProcessor> processor;

    /** The input by sample time and channel: a ramp on both channels unless a test says otherwise. */
    Source source;

    /** One block, as the host hands it over. */
    juce::AudioBuffer<float> buffer;

private:
    void processWithTransport (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);

    std::unique_ptr<FixedTempoPlayHead> playHead;
    std::unique_ptr<TransportPlayHead> transport;
    juce::int64 transportFrame = 0;
    juce::MidiBuffer midiCopy, pendingMidi;
    juce::AudioBuffer<float> loop;
    int loopPosition = 0;
    juce::int64 position = 0;
    std::vector<float> input[2], output[2];
};

/** The messages as one block's MIDI, all at its first sample. */
inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}
} // namespace testing_support
