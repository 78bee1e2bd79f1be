#include "engine/KorvaxProcessor.h"

#include "engine/FastMath.h"
#include "services/AssistantWorker.h"
#include "services/SampleLoader.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vexatone;

namespace
{
/** One NaN or infinity from upstream (or a sample near the float limit, which overflows on its way
    through) would stay in the filters' state and the delays' feedback for ever. Non-finite input
    is taken as silence and finite input is bounded 120 dB above full scale, far beyond any real
    signal, so the chain recovers as soon as the bad samples stop. */
inline float boundedInput (float x) noexcept
{
    constexpr float maxInputLevel = 1.0e6f;
    return std::isfinite (x) ? std::clamp (x, -maxInputLevel, maxInputLevel) : 0.0f;
}

/** The value a controller's position 0..1 gives its parameter. */
float controllerValue (const ControllerSpec& controller, const ParameterSpec& spec, float position) noexcept
{
    if (controller.exponential)
        return spec.minValue * std::pow (spec.maxValue / spec.minValue, position);

    return spec.minValue + position * (spec.maxValue - spec.minValue);
}
} // namespace

//==============================================================================
KorvaxProcessor::KorvaxProcessor (CpuFeatures::Level level)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      bitCrusher (level),
      pitchShifter (level),
      grainDelay (level),
      autoPanner (level),
      loopLevel (level)
{
    formatManager.registerBasicFormats();

    for (size_t i = 0; i < slotValues.size(); ++i)
        slotValues[i].store (slotDefaults[i], std::memory_order_relaxed);

    for (auto& bin : spectrumBins)
        bin.store (0.0f, std::memory_order_relaxed);
    for (auto& s : scopeRing)
        s.store (0.0f, std::memory_order_relaxed);

    // Hann over 1023, as the analyser expects its frames.
    for (size_t j = 0; j < (size_t) fftSize; ++j)
        hannWindow[j] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) j / (float) (fftSize - 1)));

    slotParameters.createFor (*this);

    // The hand-over's targets in the order of the controller table.
    for (size_t target = 0; target < controllerSpecs.size(); ++target)
    {
        controllerTargets[target] = findParameterSpec (controllerSpecs[target].parameterId);
        controllerHandOver.addTarget (*slotParameters.forSlot (controllerTargets[target]->slot));
    }

    assistantWorker = std::make_shared<AssistantWorker> (*this);
    sampleLoader = std::make_unique<SampleLoader> (sampleLoop);
}

KorvaxProcessor::~KorvaxProcessor()
{
    // Stops the worker first, within a bounded wait: nothing a request posts reaches the
    // processor afterwards, and a request still finishing holds only the worker.
    assistantWorker->shutDown();
    assistantWorker.reset();
    sampleLoader.reset();
}

//==============================================================================
const juce::String KorvaxProcessor::getName() const
{
    return "Vexatone";
}

const juce::String KorvaxProcessor::getProgramName (int index)
{
    return FactoryPresets::getName (index);
}

void KorvaxProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, FactoryPresets::numPresets))
        return;

    const auto values = FactoryPresets::getSlotValues (index);

    for (int i = 0; i < numSlots; ++i)
    {
        storeSlot (i, values[(size_t) i]);
        assignParameterQuietly (i, values[(size_t) i]);
    }

    currentProgram.store (index, std::memory_order_relaxed);
    programChanges.fetch_add (1, std::memory_order_relaxed);
    programChangeNotifier.post();
}

juce::String KorvaxProcessor::getPresetName() const
{
    const juce::ScopedLock lock (presetNameLock);
    return presetNameProgramChanges == programChanges.load (std::memory_order_relaxed) ? presetName : juce::String();
}

void KorvaxProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (presetNameLock);
    presetName = name;
    presetNameProgramChanges = programChanges.load (std::memory_order_relaxed);
}

bool KorvaxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || input == output;
}

double KorvaxProcessor::getTailLengthSeconds() const
{
    // A loaded sample keeps sounding with silent input.
    return sampleLoop.isPlaying() ? 3600.0 : 0.0;
}

//==============================================================================
void KorvaxProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    glitchEngine.prepare (sampleRate);
    transportClock.prepare (sampleRate);
    eventScheduler.reset();
    envelopeFollower.prepare (sampleRate);
    bitCrusher.prepare (sampleRate);
    pitchShifter.prepare (sampleRate);
    metaFilter.prepare (sampleRate);
    spatialBands.prepare (sampleRate);
    grainDelay.prepare (sampleRate);
    autoPanner.prepare (sampleRate);

    fftFifo.fill (0.0f);
    fftData.fill (0.0f);
    fftFifoIndex = 0;

    rampSamples = std::max (1, (int) std::lround (sampleRate * rampSeconds));
    rampsNeedSnap = true;
    samplesToControlTick = 0;

    prepared = true;

    // No audio runs during prepare, so the coefficients can be written directly.
    takeSnapshot();
    metaFilter.setCoefficients (block.filter.type, block.filter.cutoffHz, block.filter.resonance);
    rebuildSpatialFilters();
}

void KorvaxProcessor::releaseResources()
{
    metaFilter.resetStates();
    spatialBands.reset();
    pitchShifter.reset();
    grainDelay.reset();

    prepared = false;
}

//==============================================================================
float KorvaxProcessor::getSlotValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSlots) ? slot (index) : 0.0f;
}

void KorvaxProcessor::setSlotValue (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    storeSlot (index, value);
    pushSlotToParameter (index, value);
}

void KorvaxProcessor::pushSlotToParameter (int index, float value, bool evenIfUnchanged)
{
    if (auto* parameter = slotParameters.forSlot (index))
    {
        // A newer write supersedes a controller value still on its way to this parameter.
        controllerHandOver.discard (*parameter);
        slotParameters.assign (index, value, evenIfUnchanged);
    }
}

void KorvaxProcessor::assignParameterQuietly (int index, float value) noexcept
{
    // As pushSlotToParameter, without notifying the listeners: that takes their locks, which the
    // audio thread must not wait for.
    if (auto* parameter = slotParameters.forSlot (index))
    {
        controllerHandOver.discard (*parameter);
        slotParameters.assignQuietly (index, value);
    }
}

void KorvaxProcessor::rebuildSpatialFilters() noexcept
{
    if (prepared)
        spatialBands.setCoefficients (block.bandFrequencies, block.bandWidths);
}

//==============================================================================
void KorvaxProcessor::refreshSlotsFromParameters() noexcept
{
    slotParameters.refresh ([this] (int index, float value)
                            { storeSlot (index, value); });

    // A controller value still travelling to its parameter stays in force meanwhile.
    for (int target = 0; target < (int) controllerSpecs.size(); ++target)
    {
        float pendingValue = 0.0f;

        if (controllerHandOver.getPending (target, pendingValue))
            storeSlot (controllerTargets[(size_t) target]->slot, pendingValue);
    }
}

void KorvaxProcessor::applyTempoSync() noexcept
{
    const auto division = (int) slot (Slot::division);
    const auto bpm = hostBpm.load (std::memory_order_relaxed);

    // Events per second: one per division at the tempo.
    if (division > 0 && division < (int) std::size (divisionBeats) && bpm > 0.0f)
        storeSlot (Slot::rate, bpm / 60.0f / divisionBeats[division]);
}

void KorvaxProcessor::readTransport() noexcept
{
    // The own clock starts from 0 when the sequencer is switched on.
    const auto sequencerOn = isSwitchOn (slot (Slot::sequencerOn));
    const auto restartOwnClock = sequencerOn && ! std::exchange (sequencerWasOn, sequencerOn);
    sequencerWasOn = sequencerOn;

    transportClock.beginBlock (getPlayHead(), externalClock.get(), (double) slot (Slot::ownTempo), restartOwnClock);
    hostBpm.store ((float) transportClock.position().bpm, std::memory_order_relaxed);
    tempoFromHost.store (transportClock.tempoIsExternal(), std::memory_order_relaxed);
}

void KorvaxProcessor::handleControllers (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 3)
            continue;

        if ((data[0] & 0xF0) == 0xB0)
        {
            for (int target = 0; target < (int) controllerSpecs.size(); ++target)
            {
                const auto& controller = controllerSpecs[(size_t) target];

                if (controller.controllerNumber == data[1])
                {
                    const auto& spec = *controllerTargets[(size_t) target];
                    const auto value = controllerValue (controller, spec, (float) data[2] / 127.0f);
                    storeSlot (spec.slot, value);
                    controllerHandOver.post (target, value);
                }
            }
        }
    }
}

void KorvaxProcessor::takeSnapshot() noexcept
{
    BlockSnapshot::SlotArray values;

    for (int i = 0; i < numSlots; ++i)
        values[(size_t) i] = slot (i);

    block = BlockSnapshot::fromSlots (values, (float) sampleRate, transportClock.position().bpm);
}

void KorvaxProcessor::advanceFilterModulation (bool designFilter, float envelopeLevel) noexcept
{
    const auto& filter = block.filter;
    metaFilter.advanceLfo (filter.lfoRateHz, controlInterval);

    if (! designFilter)
        return;

    const auto cutoff = MetaFilter::modulatedCutoff (filter.cutoffHz, metaFilter.lfoValue(), filter.lfoDepth, envelopeLevel,
                                                     filter.envelopeAmount);

    metaFilter.setCoefficients (filter.type, cutoff, filter.resonance);
}

void KorvaxProcessor::updateRamps (bool snap) noexcept
{
    const auto mix = block.dryWet;
    const auto outputGain = block.outputGain;
    const auto grainMix = block.grainMix;

    if (snap)
    {
        mixRamp.reset (mix);
        outputGainRamp.reset (outputGain);
        grainMixRamp.reset (grainMix);
        autoPanner.jumpTo (block.pan);
        return;
    }

    mixRamp.setTarget (mix, rampSamples);
    outputGainRamp.setTarget (outputGain, rampSamples);
    grainMixRamp.setTarget (grainMix, rampSamples);
}

//==============================================================================
void KorvaxProcessor::addHostFlusher()
{
    if (hostFlushers++ == 0)
    {
        controllerHandOver.setFlushedElsewhere (true);
        programChangeNotifier.setFlushedElsewhere (true);
    }
}

void KorvaxProcessor::removeHostFlusher()
{
    if (--hostFlushers == 0)
    {
        controllerHandOver.setFlushedElsewhere (false);
        programChangeNotifier.setFlushedElsewhere (false);
    }
}

void KorvaxProcessor::flushToHost()
{
    controllerHandOver.flush();
    programChangeNotifier.flush();
}

//==============================================================================
void KorvaxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto stereo = buffer.getNumChannels() >= 2;

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    if (buffer.getNumChannels() < 1)
        return;

    refreshSlotsFromParameters();
    readTransport();
    applyTempoSync();
    handleControllers (midi);
    takeSnapshot();
    rebuildSpatialFilters();
    sampleLoop.beginSampleBlock (sampleRate);

    bitCrusher.setCrush (block.crush);
    envelopeFollower.setEnabled (block.filter.envelopeOn);
    spatialBands.setWidthFactor (block.bandWidths);
    updateRamps (std::exchange (rampsNeedSnap, false));
    autoPanner.setBlockSettings (block.pan, block.autoPanDepth, block.autoPanRateHz, rampSamples);

    glitchEngine.blockStart (block.glitch, false, random);
    numEventActions = eventScheduler.plan (midi, n, triggerPending.exchange (false), block.events, transportClock, eventActions);

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // The chain runs stage by stage over runs of samples, each stage in its own tight loop; per
    // sample the arithmetic is the chain's, in its order. The glitch engine and the grain delays
    // share one generator, and the delays draw from it only where a grain starts: a run ends on
    // such a sample, so every number is drawn exactly as a sample-by-sample loop would draw it.
    // Runs also end where an event starts or ends and where the grain mix stops gliding, so
    // neither depends on where a block ends; the filter's control grid is kept within the runs.
    const auto filterOn = block.filter.on;
    int nextAction = 0;

    for (int done = 0; done < n;)
    {
        for (; nextAction < numEventActions && eventActions[(size_t) nextAction].offset <= done; ++nextAction)
            applyAction (eventActions[(size_t) nextAction]);

        auto runLength = std::min (n - done, maxRunLength);

        if (nextAction < numEventActions)
            runLength = std::min (runLength, eventActions[(size_t) nextAction].offset - done);

        if (grainMixRamp.isMoving())
            runLength = std::min (runLength, grainMixRamp.getSamplesLeft());

        const auto grainOn = grainMixRamp.isMoving() || grainMixRamp.getCurrent() > offThreshold;

        if (grainOn)
            runLength = std::min (runLength, grainDelay.samplesUntilNextGrain());

        processRun (left + done, right != nullptr ? right + done : nullptr, runLength, grainOn);
        done += runLength;
    }

    // An empty block still takes its actions, or a step the sequencer counted as started would
    // never sound.
    for (; nextAction < numEventActions; ++nextAction)
        applyAction (eventActions[(size_t) nextAction]);

    // With the filter off its LFO still turns on the same grid, so it is where it would be when
    // the filter comes back on.
    if (! filterOn)
        stepControlGrid (
            n, [this]
            { advanceFilterModulation (false, 0.0f); },
            [] (int, int) {});

    sampleLoop.endSampleBlock();
    transportClock.endBlock (n);
}

void KorvaxProcessor::applyAction (const EventScheduler::Action& action) noexcept
{
    if (action.kind == EventScheduler::Action::Kind::start)
        glitchEngine.trigger (random, action.how);
    else
        glitchEngine.release();
}

void KorvaxProcessor::processRun (float* left, float* hostRight, int numSamples, bool grainOn) noexcept
{
    const auto n = numSamples;
    const auto stereo = hostRight != nullptr;

    // A mono block runs a copy of its input as the right channel, which is never written back.
    auto* right = stereo ? hostRight : monoRight.data();

    if (! stereo)
        std::copy (left, left + n, right);

    sampleLoop.process (left, stereo ? right : nullptr, n);
    cpuBuilds::run<&KorvaxProcessor::boundInputAndKeepDry> (loopLevel, *this, left, right, n);
    glitchEngine.process (left, right, n, glitchEngaged, random);
    bitCrusher.process (left, right, n);

    if (block.pitchActive)
        pitchShifter.process (left, right, n, block.pitchRatio);

    shapeOnControlGrid (left, right, n, block.filter.on, stereo);

    if (! stereo)
        std::copy (left, left + n, right);

    if (grainOn)
        grainDelay.process (left, right, n, block.grain, grainMixRamp, random);

    autoPanner.process (left, right, n);
    cpuBuilds::run<&KorvaxProcessor::finishRun> (loopLevel, *this, left, right, n);
    pushAnalysis (n);
}

void KorvaxProcessor::boundInputAndKeepDry (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = dryLeft[(size_t) i] = boundedInput (left[i]);
        right[i] = dryRight[(size_t) i] = boundedInput (right[i]);
    }
}

void KorvaxProcessor::shapeOnControlGrid (float* left, float* right, int numSamples, bool filterOn, bool stereo) noexcept
{
    // The envelope follows the dry input, so it can run here beside the filter and the widths.
    using WidthWork = FrameShaper::WidthWork;
    const auto widthWork = ! stereo ? WidthWork::none : spatialBands.bandsAreFlat() ? WidthWork::sideGain
                                                                                    : WidthWork::bands;
    const auto shape = FrameShaper::choose (envelopeFollower.isEnabled(), filterOn, widthWork, loopLevel);
    auto envelope = envelopeFollower.kernel();
    auto filter = metaFilter.kernel();
    auto widths = spatialBands.kernel();

    if (! filterOn)
    {
        shape (envelope, filter, widths, dryLeft.data(), dryRight.data(), left, right, numSamples);
    }
    else
    {
        // The filter's design reads the envelope's level at each tick of the grid. Only the
        // coefficients change there: the states stay in the kernel, never waiting on memory.
        stepControlGrid (
            numSamples,
            [&]
            {
                advanceFilterModulation (true, envelope.level);
                filter.channels.setCoefficientsOfEveryLane (metaFilter.getCoefficients());
            },
            [&] (int from, int to)
            { shape (envelope, filter, widths, dryLeft.data() + from, dryRight.data() + from, left + from, right + from, to - from); });

        metaFilter.store (filter);
    }

    envelopeFollower.store (envelope);
    spatialBands.store (widths);
}

void KorvaxProcessor::finishRun (float* left, float* right, int numSamples) noexcept
{
    // One pass for the mix, the gain and the mono sum; a mix held all wet (near enough) and a
    // gain held at 1 leave their work out. Inlined all the way, so each build has its own loops.
    mixRamp.glide ([] (float mix)
                   { return mix >= 0.999f; },
                   [&](auto mix) __attribute__ ((always_inline)) {
                       outputGainRamp.glide ([] (float gain)
                                             { return gain == 1.0f; },
                                             [&](auto gain) __attribute__ ((always_inline)) { mixAndApplyGain (mix, gain, left, right, numSamples); });
                   });
}

template <typename Mix, typename Gain>
void KorvaxProcessor::mixAndApplyGain (Mix mix, Gain gain, float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mix();
        const auto g = gain();
        auto l = left[i], r = right[i];

        if constexpr (! rampValues::isIdentity<Mix>)
        {
            l = dryWet (dryLeft[(size_t) i], l, m);
            r = dryWet (dryRight[(size_t) i], r, m);
        }

        if constexpr (! rampValues::isIdentity<Gain>)
        {
            l *= g;
            r *= g;
        }

        left[i] = l;
        right[i] = r;
        analysisMono[(size_t) i] = 0.5f * (l + r);
    }
}

//==============================================================================
void KorvaxProcessor::pushAnalysis (int numSamples) noexcept
{
    // A run is shorter than the ring, so it wraps at most once. The stores go through local
    // pointers: an atomic store would otherwise have the write index read again every sample.
    const auto beforeWrap = std::min (numSamples, scopeSize - scopeWriteIndex);
    const auto* mono = analysisMono.data();
    auto* ring = scopeRing.data();
    auto* written = ring + scopeWriteIndex;

    for (int i = 0; i < beforeWrap; ++i)
        written[i].store (mono[i], std::memory_order_relaxed);

    for (int i = beforeWrap; i < numSamples; ++i)
        ring[i - beforeWrap].store (mono[i], std::memory_order_relaxed);

    scopeWriteIndex = (scopeWriteIndex + numSamples) & (scopeSize - 1);

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, fftSize - fftFifoIndex);
        std::copy (analysisMono.begin() + done, analysisMono.begin() + done + count, fftFifo.begin() + fftFifoIndex);
        fftFifoIndex += count;
        done += count;

        if (fftFifoIndex == fftSize)
        {
            // Nobody to show a frame to: the transform waits, and the fifo goes on filling, so a
            // reader that comes along has its first frame within one fifo's length.
            if (spectrumReaders.load (std::memory_order_relaxed) > 0)
                computeSpectrumFrame();

            fftFifoIndex = 0;
        }
    }
}

void KorvaxProcessor::computeSpectrumFrame() noexcept
{
    for (size_t j = 0; j < (size_t) fftSize; ++j)
        fftData[j] = fftFifo[j] * hannWindow[j];

    powerSpectrum.transform (fftData.data(), binPowers.data());

    // The level 20 log10 (|X| / N) is taken as 10 log10 (|X|^2 / N^2), without a square root,
    // in a loop that vectorises.
    constexpr auto inverseSquaredSize = 1.0f / ((float) fftSize * (float) fftSize);
    constexpr auto decibelsPerOctaveOfPower = 3.0102999566398120f; // 10 log10 (2)
    constexpr auto quietestPower = 1.0e-8f;                        // -80 dB, the floor
    std::array<float, spectrumSize> levels;

    for (size_t k = 0; k < (size_t) spectrumSize; ++k)
    {
        const auto power = binPowers[k] * inverseSquaredSize;
        const auto dB = power > quietestPower ? decibelsPerOctaveOfPower * vexatone::fastMath::log2OfPositive (power) : -80.0f;
        levels[k] = std::min ((dB + 80.0f) / 80.0f, 1.0f);
    }

    for (size_t k = 0; k < (size_t) spectrumSize; ++k)
        spectrumBins[k].store (levels[k], std::memory_order_relaxed);

    // Release: the reader that takes the flag sees the whole frame.
    spectrumReady.exchange (true, std::memory_order_acq_rel);
}
