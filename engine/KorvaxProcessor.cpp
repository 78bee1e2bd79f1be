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

enum ControllerTarget : int
{
    amountController,
    dryWetController,
    rateController
};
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

    createParameters();

    controllerHandOver.addTarget (*amountParam);
    controllerHandOver.addTarget (*drywetParam);
    controllerHandOver.addTarget (*rateParam);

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

void KorvaxProcessor::createParameters()
{
    for (const auto& spec : parameterSpecs)
    {
        const juce::ParameterID id { spec.id, 0 };
        juce::RangedAudioParameter* parameter = nullptr;

        switch (spec.kind)
        {
            case ParameterKind::floating:
                parameter = new juce::AudioParameterFloat (id, spec.name, spec.minValue, spec.maxValue, spec.defaultValue);
                break;
            case ParameterKind::integer:
                parameter = new juce::AudioParameterInt (id, spec.name, (int) spec.minValue, (int) spec.maxValue, (int) spec.defaultValue);
                break;
            case ParameterKind::boolean:
                parameter = new juce::AudioParameterBool (id, spec.name, spec.defaultValue > 0.5f);
                break;
        }

        addParameter (parameter);
        parameterBySlot[(size_t) spec.slot] = parameter;
    }

    amountParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::amount]);
    rateParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::rate]);
    crushParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::crush]);
    pitchParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::pitch]);
    drywetParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::dryWet]);
    gainParam = dynamic_cast<juce::AudioParameterFloat*> (parameterBySlot[Slot::gain]);
    modeParam = dynamic_cast<juce::AudioParameterInt*> (parameterBySlot[Slot::mode]);
    freezeParam = dynamic_cast<juce::AudioParameterBool*> (parameterBySlot[Slot::freeze]);
    reverseParam = dynamic_cast<juce::AudioParameterBool*> (parameterBySlot[Slot::reverse]);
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
    programChangeNotifier.post();

    if (isPrepared())
    {
        updateMetaFilter();
        updateSpatialFilters();
    }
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
    metaFilter.setCoefficients (MetaFilter::typeFromSlot (slot (Slot::filterType)), slot (Slot::cutoff), slot (Slot::resonance));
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

juce::RangedAudioParameter* KorvaxProcessor::getParameterForSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSlots) ? parameterBySlot[(size_t) index] : nullptr;
}

void KorvaxProcessor::setSlotValue (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    storeSlot (index, value);
    pushSlotToParameter (index, value);

    if (! prepared)
        return;

    if (index == Slot::cutoff || index == Slot::resonance || index == Slot::filterType)
        updateMetaFilter();
    else if (index >= Slot::bandFreq1 && index < Slot::bandWidth1 + 4)
        updateSpatialFilters();
}

void KorvaxProcessor::pushSlotToParameter (int index, float value)
{
    auto* parameter = parameterBySlot[(size_t) index];

    if (parameter == nullptr)
        return;

    // A newer write supersedes a controller value still on its way to this parameter.
    controllerHandOver.discard (*parameter);

    if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
    {
        *floatParameter = value;
    }
    else if (auto* intParameter = dynamic_cast<juce::AudioParameterInt*> (parameter))
    {
        // Truncation of a non-finite or huge value would be undefined; the range clamps anyway.
        const auto truncated = (int) juce::jlimit (-1.0e6f, 1.0e6f, std::isfinite (value) ? value : 0.0f);

        if (truncated != intParameter->get())
            *intParameter = truncated;
    }
    else if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
    {
        *boolParameter = value > 0.5f;
    }
}

void KorvaxProcessor::assignParameterQuietly (int index, float value) noexcept
{
    // The value pushSlotToParameter would give the parameter, set without notifying the
    // listeners: that takes their locks, which the audio thread must not wait for.
    auto* parameter = parameterBySlot[(size_t) index];

    if (parameter == nullptr)
        return;

    controllerHandOver.discard (*parameter);

    // Parameters are created in the order of their specs.
    switch (parameterSpecs[(size_t) parameter->getParameterIndex()].kind)
    {
        case ParameterKind::floating:
            parameter->setValue (parameter->convertTo0to1 (value));
            break;
        case ParameterKind::integer:
        {
            const auto truncated = (int) juce::jlimit (-1.0e6f, 1.0e6f, std::isfinite (value) ? value : 0.0f);
            parameter->setValue (parameter->convertTo0to1 ((float) truncated));
            break;
        }
        case ParameterKind::boolean:
            parameter->setValue (value > 0.5f ? 1.0f : 0.0f);
            break;
    }
}

void KorvaxProcessor::updateMetaFilter()
{
    // The audio thread rebuilds the coefficients from the slots at the start of every block, so
    // the slot the caller wrote takes effect there; writing the coefficients from this thread
    // would race with the filter that is reading them.
}

void KorvaxProcessor::updateSpatialFilters()
{
    // See updateMetaFilter: the next block rebuilds the bands from the slots.
}

void KorvaxProcessor::rebuildSpatialFilters() noexcept
{
    if (! prepared)
        return;

    std::array<float, SpatialBands::numBands> frequencies {}, widths {};

    for (size_t b = 0; b < (size_t) SpatialBands::numBands; ++b)
    {
        frequencies[b] = slot (Slot::bandFreq1 + (int) b);
        widths[b] = slot (Slot::bandWidth1 + (int) b);
    }

    spatialBands.setCoefficients (frequencies, widths);
}

//==============================================================================
void KorvaxProcessor::refreshSlotsFromParameters() noexcept
{
    for (const auto& spec : parameterSpecs)
    {
        auto* parameter = parameterBySlot[(size_t) spec.slot];
        auto value = 0.0f;

        switch (spec.kind)
        {
            case ParameterKind::floating:
                value = static_cast<juce::AudioParameterFloat*> (parameter)->get();
                break;
            case ParameterKind::integer:
                value = (float) juce::roundToInt (static_cast<juce::AudioParameterInt*> (parameter)->get());
                break;
            case ParameterKind::boolean:
                value = static_cast<juce::AudioProcessorParameter*> (parameter)->getValue() >= 0.5f ? 1.0f : 0.0f;
                break;
        }

        storeSlot (spec.slot, value);

        if (spec.slot == Slot::rate)
            applyTempoSync();
    }

    // A controller value still travelling to its parameter stays in force meanwhile.
    const std::array<int, 3> controllerSlots { Slot::amount, Slot::dryWet, Slot::rate };

    for (int target = 0; target < (int) controllerSlots.size(); ++target)
    {
        float pendingValue = 0.0f;

        if (controllerHandOver.getPending (target, pendingValue))
        {
            storeSlot (controllerSlots[(size_t) target], pendingValue);

            if (target == rateController)
                applyTempoSync();
        }
    }
}

void KorvaxProcessor::applyTempoSync() noexcept
{
    const auto division = syncDivisionIndex.load (std::memory_order_relaxed);
    const auto bpm = hostBpm.load (std::memory_order_relaxed);

    if (juce::isPositiveAndBelow (division, (int) syncMultipliers.size()) && bpm > 0.0f)
        storeSlot (Slot::rate, bpm / 60.0f * syncMultipliers[(size_t) division]);
}

void KorvaxProcessor::handleMidi (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    numNoteOffsets = 0;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 3)
            continue;

        const auto status = data[0] & 0xF0;

        if (status == 0x90 && data[2] > 0)
        {
            // A time stamp outside the block is taken as its nearest edge. A block with more notes
            // than the list holds lets its last one stand for the rest: that one decides the sound.
            const auto offset = juce::jlimit (0, std::max (0, numSamples - 1), metadata.samplePosition);

            if (numNoteOffsets < maxNotesPerBlock)
                noteOffsets[(size_t) numNoteOffsets++] = offset;
            else
                noteOffsets[(size_t) (maxNotesPerBlock - 1)] = offset;
        }
        else if (status == 0xB0)
        {
            const auto v = (float) data[2] / 127.0f;

            switch (data[1])
            {
                case 1:
                    storeSlot (Slot::amount, v);
                    controllerHandOver.post (amountController, v);
                    break;
                case 7:
                    storeSlot (Slot::dryWet, v);
                    controllerHandOver.post (dryWetController, v);
                    break;
                case 74:
                {
                    // 0.1 Hz to 10 Hz, exponential.
                    const auto rate = 0.1f * std::pow (100.0f, v);
                    storeSlot (Slot::rate, rate);
                    controllerHandOver.post (rateController, rate);
                    break;
                }
                default:
                    break;
            }
        }
    }
}

void KorvaxProcessor::advanceFilterModulation (bool designFilter, float envelopeLevel) noexcept
{
    metaFilter.advanceLfo (slot (Slot::filterLfoRate), controlInterval);

    if (! designFilter)
        return;

    const auto cutoff = MetaFilter::modulatedCutoff (slot (Slot::cutoff), metaFilter.lfoValue(), slot (Slot::filterLfoDepth),
                                                     envelopeLevel, slot (Slot::filterEnvelope));

    metaFilter.setCoefficients (MetaFilter::typeFromSlot (slot (Slot::filterType)), cutoff, slot (Slot::resonance));
}

void KorvaxProcessor::updateRamps (bool snap) noexcept
{
    const auto gainDb = slot (Slot::gain);
    const auto mix = slot (Slot::dryWet);
    const auto outputGain = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
    const auto grainMix = slot (Slot::grainMix);

    if (snap)
    {
        mixRamp.reset (mix);
        outputGainRamp.reset (outputGain);
        grainMixRamp.reset (grainMix);
        autoPanner.jumpTo (slot (Slot::pan));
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

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store ((float) *bpm);

    refreshSlotsFromParameters();
    rebuildSpatialFilters();
    handleMidi (midi, n);
    sampleLoop.beginSampleBlock (sampleRate);

    // Per-block values, each read once from the slots.
    const auto sr = (float) sampleRate;

    GlitchEngine::BlockSettings glitch;
    glitch.sampleRate = sr;
    glitch.amount = slot (Slot::amount);
    glitch.rate = slot (Slot::rate);
    glitch.mode = juce::jlimit (0, 5, (int) slot (Slot::mode));
    glitch.freeze = isSwitchOn (slot (Slot::freeze));
    glitch.reverse = isSwitchOn (slot (Slot::reverse));
    glitch.autoBlock = isSwitchOn (slot (Slot::autoTriggerBlock));
    glitch.autoEnable = isSwitchOn (slot (Slot::autoTriggerEnable));

    RunPlan plan;

    bitCrusher.setCrush (slot (Slot::crush));
    const auto pitchSemitones = slot (Slot::pitch);
    plan.pitchActive = std::abs (pitchSemitones) > 0.05f;
    plan.pitchRatio = std::pow (2.0f, pitchSemitones / 12.0f);

    envelopeFollower.setEnabled (slot (Slot::filterEnvelope) > offThreshold);
    plan.filterOn = isSwitchOn (slot (Slot::filterOn));

    spatialBands.setWidthFactor ({ slot (Slot::bandWidth1), slot (Slot::bandWidth1 + 1),
                                   slot (Slot::bandWidth1 + 2), slot (Slot::bandWidth1 + 3) });

    plan.grain.delaySamples = juce::jlimit (1.0f, (float) (GrainDelay::bufferSize - 4), slot (Slot::grainTime) * 0.001f * sr);
    plan.grain.feedback = juce::jlimit (0.0f, 0.95f, slot (Slot::grainFeedback));
    plan.grain.grainRatio = std::pow (2.0f, slot (Slot::grainPitch) / 12.0f);
    plan.grain.spraySamples = juce::jlimit (0.0f, 1.0f, slot (Slot::grainSpray)) * 0.05f * sr;

    updateRamps (std::exchange (rampsNeedSnap, false));
    autoPanner.setBlockSettings (slot (Slot::pan), slot (Slot::autoPanDepth), slot (Slot::autoPanRate), rampSamples);

    glitchEngine.blockStart (glitch, triggerPending.exchange (false), random);

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // The chain runs stage by stage over runs of samples, each stage in its own tight loop; per
    // sample the arithmetic is the chain's, in its order. The glitch engine and the grain delays
    // share one generator, and the delays draw from it only where a grain starts: a run ends on
    // such a sample, so every number is drawn exactly as a sample-by-sample loop would draw it.
    // Runs also end where a note starts an event and where the grain mix stops gliding, so
    // neither depends on where a block ends; the filter's control grid is kept within the runs.
    const auto filterOn = plan.filterOn;
    int nextNote = 0;

    for (int done = 0; done < n;)
    {
        for (; nextNote < numNoteOffsets && noteOffsets[(size_t) nextNote] <= done; ++nextNote)
            glitchEngine.trigger (random);

        auto runLength = std::min (n - done, maxRunLength);

        if (nextNote < numNoteOffsets)
            runLength = std::min (runLength, noteOffsets[(size_t) nextNote] - done);

        if (grainMixRamp.isMoving())
            runLength = std::min (runLength, grainMixRamp.getSamplesLeft());

        plan.grainOn = grainMixRamp.isMoving() || grainMixRamp.getCurrent() > offThreshold;

        if (plan.grainOn)
            runLength = std::min (runLength, grainDelay.samplesUntilNextGrain());

        processRun (left + done, right != nullptr ? right + done : nullptr, runLength, plan);
        done += runLength;
    }

    // With the filter off its LFO still turns on the same grid, so it is where it would be when
    // the filter comes back on.
    if (! filterOn)
    {
        auto tickOffset = samplesToControlTick;

        for (; tickOffset < n; tickOffset += controlInterval)
            advanceFilterModulation (false, 0.0f);

        samplesToControlTick = tickOffset - n;
    }

    sampleLoop.endSampleBlock();
}

void KorvaxProcessor::processRun (float* left, float* hostRight, int numSamples, const RunPlan& plan) noexcept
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

    if (plan.pitchActive)
        pitchShifter.process (left, right, n, plan.pitchRatio);

    shapeOnControlGrid (left, right, n, plan.filterOn, stereo);

    if (! stereo)
        std::copy (left, left + n, right);

    if (plan.grainOn)
        grainDelay.process (left, right, n, plan.grain, grainMixRamp, random);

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
        auto tick = samplesToControlTick;

        for (int done = 0; done < numSamples;)
        {
            if (tick == done)
            {
                advanceFilterModulation (true, envelope.level);
                filter.channels.setCoefficientsOfEveryLane (metaFilter.getCoefficients());
                tick += controlInterval;
            }

            const auto end = std::min (numSamples, tick);
            shape (envelope, filter, widths, dryLeft.data() + done, dryRight.data() + done, left + done, right + done, end - done);
            done = end;
        }

        samplesToControlTick = tick - numSamples;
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
