/*
 * Feeds a processor block by block and measures what comes out. runBlock appends each block's
 * input and output to vectors that firstChange, passesFrom and largestStep index by sample time,
 * while fillNextInput and process reuse one buffer. Both routes meet in processWithTransport,
 * which places the transport before the processor runs. Each route has its own clock, now() for
 * kept samples and position for the others, but the transport's frame advances with both.
 */
#include "common/ProcessorRig.h"

#include <algorithm>
#include <cmath>

namespace testing_support
{
namespace
{
    ProcessorRig::Options optionsFor (double sampleRate, int blockSize, int numChannels)
    {
        // Seed, preparation and level keep the defaults of Options.
        ProcessorRig::Options options;
        options.sampleRate = sampleRate;
        options.blockSize = blockSize;
        options.numChannels = numChannels;
        return options;
    }
} // namespace

ProcessorRig::ProcessorRig (double rate, int size, int channels) : ProcessorRig (optionsFor (rate, size, channels)) {}

ProcessorRig::ProcessorRig (const Options& options)
    : sampleRate (options.sampleRate),
      blockSize (options.blockSize),
      numChannels (options.numChannels),
      processor (std::make_unique<KorvaxProcessor> (options.level)),
      source ([] (std::int64_t t, int)
              { return rampValue (t); }),
      buffer (options.numChannels, juce::jmax (0, options.blockSize))
{
    // Any channel count other than 1 gets the stereo layout. Layout, seed and rate are all set
    // before prepareToPlay, so preparation sees them.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRandomSeed (options.seed);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);

    if (options.prepare)
        prepare();

    buffer.clear();

    // Room for any block's MIDI in the tests, so copying it never allocates on the audio path.
    midiCopy.ensureSize (4096);
}

ProcessorRig::~ProcessorRig()
{
    // The play heads are declared after the processor and so destroyed before it; detaching keeps
    // it from holding a dead pointer.
    processor->setPlayHead (nullptr);
}

//==============================================================================
void ProcessorRig::set (int slot, float value)
{
    processor->setSlotValue (slot, value);
}

void ProcessorRig::automate (int slot, float value)
{
    // The host call takes a normalised value: on a linear range of 0 to 10, a value of 5 is sent
    // as 0.5.
    if (auto* parameter = processor->getParameterForSlot (slot))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        processor->setSlotValue (slot, value);
}

void ProcessorRig::latchModeButton()
{
    processor->glitchEngaged = true;
    processor->triggerPending = true;
}

void ProcessorRig::releaseModeButton()
{
    // Only the latch drops; a trigger still pending is left as it is.
    processor->glitchEngaged = false;
}

void ProcessorRig::setHostTempo (std::optional<double> bpm)
{
    // The new play head is installed before the move destroys the old one, so the processor never
    // points at a deleted object. Without a tempo there is still a play head, whose position
    // carries no BPM.
    auto next = std::make_unique<FixedTempoPlayHead> (bpm);
    processor->setPlayHead (next.get());
    playHead = std::move (next);
}

// The returned reference lasts until the next useTransport call or the end of the rig.
TransportPlayHead& ProcessorRig::useTransport (double bpm)
{
    transport = std::make_unique<TransportPlayHead> (bpm, sampleRate);
    transportFrame = 0;
    processor->setPlayHead (transport.get());
    return *transport;
}

void ProcessorRig::processWithTransport (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    // During processBlock the transport must show the block's first frame, so the count advances
    // only afterwards: 0, 512, 1024 for blocks of 512.
    if (transport != nullptr)
        transport->setFrame (transportFrame);

    processor->processBlock (block, midi);
    transportFrame += block.getNumSamples();
}

void ProcessorRig::prepare()
{
    processor->prepareToPlay (sampleRate, blockSize);
}

//==============================================================================
void ProcessorRig::process (const juce::MidiBuffer& midi)
{
    midiCopy.clear();
    // processBlock may change its MIDI buffer, so the caller's stays untouched. The -1 takes every
    // event, whatever its time.
    midiCopy.addEvents (midi, 0, -1, 0);
    processWithTransport (buffer, midiCopy);
}

void ProcessorRig::fill (float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
}

void ProcessorRig::fillNextInput()
{
    const auto numSamples = buffer.getNumSamples();

    if (loop.getNumSamples() > 0)
    {
        // A block may cross the end of the recording: with 1000 samples and blocks of 512, the
        // second block takes 488 from the end and 24 from the start. A mono recording feeds every
        // channel.
        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin (numSamples - done, loop.getNumSamples() - loopPosition);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, done, loop, ch % loop.getNumChannels(), loopPosition, n);

            done += n;
            loopPosition = (loopPosition + n) % loop.getNumSamples();
        }
    }
    else
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, source (position + i, ch));
    }

    position += numSamples;
}

juce::AudioBuffer<float> ProcessorRig::makeTonesAndNoise (double rate, int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    // The fixed seed gives the same noise on every run. It is added on the left and subtracted on
    // the right, so the channels differ by more than their tones.
    juce::Random random (2024);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / rate;
        const auto noise = 0.1f * (2.0f * random.nextFloat() - 1.0f);
        signal.setSample (0, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)) + noise);
        signal.setSample (1, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t)) - noise);
    }

    return signal;
}

void ProcessorRig::loopInput (const juce::AudioBuffer<float>& recording)
{
    // The rig keeps its own copy. An empty recording makes fillNextInput return to the source.
    loop.makeCopyOf (recording);
    loopPosition = 0;
}

void ProcessorRig::rewindInput()
{
    // The kept signals and the transport's frame are not rewound.
    position = 0;
    loopPosition = 0;
}

int ProcessorRig::playCountingNonFinite (int numBlocks, const juce::MidiBuffer& firstBlockMidi)
{
    int nonFinite = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        fillNextInput();

        if (b == 0)
            process (firstBlockMidi);
        else
            process();

        // Counted after each block, because the next fill overwrites the buffer.
        nonFinite += countNonFiniteInBuffer();
    }

    return nonFinite;
}

int ProcessorRig::countNonFiniteInBuffer() const
{
    int nonFinite = 0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                ++nonFinite;

    return nonFinite;
}

juce::String ProcessorRig::describeUnusableSlots() const
{
    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        const auto value = processor->getSlotValue (slot);

        // This has to come before the range check: both comparisons there are false for NaN, which
        // would pass as in range.
        if (! std::isfinite (value))
            return "a working value is not finite (slot " + juce::String (slot) + ")";

        // A rate synced to a division is the tempo's, and may lie past the knob's 10 Hz (a
        // thirty-second above 75 BPM); it is a positive number all the same.
        const auto syncedRate = slot == vexatone::Slot::rate && processor->getSlotValue (vexatone::Slot::division) >= 1.0f;

        if (syncedRate)
        {
            if (! (value > 0.0f))
                return "a synced rate is not positive (slot " + juce::String (slot) + ")";
        }
        else if (auto* parameter = processor->getParameterForSlot (slot))
        {
            const auto& range = parameter->getNormalisableRange();

            if (value < range.start || value > range.end)
                return "a parameter-backed slot lies outside its range (slot " + juce::String (slot) + ")";
        }
    }

    return {};
}

//==============================================================================
void ProcessorRig::noteOn (int velocity, int sampleOffset)
{
    // The event waits in pendingMidi for the next runBlock; process does not send it.
    pendingMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), sampleOffset);
}

void ProcessorRig::noteOff (int sampleOffset)
{
    pendingMidi.addEvent (juce::MidiMessage::noteOff (1, 60), sampleOffset);
}

void ProcessorRig::runBlock (int numSamples)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    const auto start = now();

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, source (start + i, ch));

    // The input is saved before processing, because the processor writes its output over the same
    // block. A mono block is stored on both channels, so the comparisons can always read two.
    for (int i = 0; i < numSamples; ++i)
    {
        input[0].push_back (block.getSample (0, i));
        input[1].push_back (block.getSample (numChannels > 1 ? 1 : 0, i));
    }

    processWithTransport (block, pendingMidi);
    pendingMidi.clear();

    for (int i = 0; i < numSamples; ++i)
    {
        output[0].push_back (block.getSample (0, i));
        output[1].push_back (block.getSample (numChannels > 1 ? 1 : 0, i));
    }
}

void ProcessorRig::run (std::int64_t numSamples)
{
    while (numSamples > 0)
    {
        // With a block size of 512, 1200 samples run as 512, 512 and 176.
        const auto n = (int) std::min<std::int64_t> (numSamples, blockSize);
        runBlock (n);
        numSamples -= n;
    }
}

std::int64_t ProcessorRig::firstChange (std::int64_t from, std::int64_t to) const
{
    // The comparison is exact, with no tolerance, so even a tiny change in gain counts.
    for (auto t = from; t < to; ++t)
        if (out (t, 0) != in (t, 0) || out (t, 1) != in (t, 1))
            return t;

    return to;
}

std::int64_t ProcessorRig::passesFrom (std::int64_t from, std::int64_t to) const
{
    auto t = to;

    // Walks back from the end to just after the last difference. If only samples 10 and 20 of [0,
    // 100) differ, this gives 21, where firstChange gives 10.
    while (t > from && out (t - 1, 0) == in (t - 1, 0) && out (t - 1, 1) == in (t - 1, 1))
        --t;

    return t;
}

float ProcessorRig::largestStep (std::int64_t from, std::int64_t to) const
{
    auto largest = 0.0f;

    // Time 0 has no sample before it. For a later from, the step into the range, from - 1 to from,
    // is included.
    for (auto t = std::max<std::int64_t> (from, 1); t < to; ++t)
        for (int ch = 0; ch < 2; ++ch)
            largest = std::max (largest, std::abs (out (t, ch) - out (t - 1, ch)));

    return largest;
}
} // namespace testing_support
