#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/AutoPanner.h"
#include "engine/BitCrusher.h"
#include "engine/BlockSnapshot.h"
#include "engine/ControllerHandOver.h"
#include "engine/CpuFeatures.h"
#include "engine/EnvelopeFollower.h"
#include "engine/EventScheduler.h"
#include "engine/FactoryPresets.h"
#include "engine/FrameShaper.h"
#include "engine/GlitchEngine.h"
#include "engine/LinearRamp.h"
#include "engine/MetaFilter.h"
#include "engine/ParameterTable.h"
#include "engine/PowerSpectrum.h"
#include "engine/ProgramChangeNotifier.h"
#include "engine/SampleLoop.h"
#include "engine/SlotParameters.h"
#include "engine/SpatialBands.h"
#include "engine/StereoGrainDelay.h"
#include "engine/StereoPitchShifter.h"
#include "engine/TransportClock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>

class AssistantWorker;
struct AssistantSettings;
class SampleLoader;

/**
    The plug-in's processor: the host parameters, the working value table, the block pipeline
    and every DSP stage, plus the processor-side operations of the state, the assistant and
    sample loading.

    Threads: processBlock runs on the audio thread; everything else on the message thread,
    except the assistant's HTTP exchange, which runs on a background worker.
*/
class KorvaxProcessor final : public juce::AudioProcessor
{
public:
    /** The stages' and the run's loops run in the build for level, which must run here (see
        CpuFeatures); every level gives the same output. */
    explicit KorvaxProcessor (CpuFeatures::Level level = CpuFeatures::best());
    ~KorvaxProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The factory bank (engine/FactoryPresets). */
    int getNumPrograms() override { return FactoryPresets::numPresets; }
    int getCurrentProgram() override { return currentProgram.load (std::memory_order_relaxed); }

    /** Sets every slot to the program's values, as a state restore does. Real-time safe: hosts
        may call it on the audio thread. The host hears of the new values from the message
        thread shortly after (ProgramChangeNotifier). */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Changes a working value from outside the audio thread (editor, assistant): stores the
        slot unclamped and assigns its host parameter; the next block runs with it. */
    void setSlotValue (int slot, float value);

    /** The working value of a slot (relaxed read; any thread). */
    float getSlotValue (int slot) const noexcept;

    /** Decodes a sound file and hands it to the sample loop. Returns an empty string on
        success, else a ready-to-show message. Message thread only; blocks while decoding, so the
        editor uses loadSampleFileInBackground. */
    juce::String loadSampleFile (const juce::File& file);

    /** Decodes a sound file on a background thread and hands it over on the message thread;
        onDone then receives loadSampleFile's text. A newer load (either kind) replaces one still
        under way, which then is neither handed over nor reported. Message thread only. */
    void loadSampleFileInBackground (const juce::File& file, std::function<void (const juce::String&)> onDone);

    /** The file a background load is decoding; an empty File when none is. Message thread. */
    juce::File getLoadingSampleFile() const;

    /** Asks the language model for settings; blocks for the whole exchange, so call it from a
        background thread (or use askAssistant). */
    void requestParametersFromText (const juce::String& description,
                                    std::function<void (const juce::String&)> onResult);

    /** Applies a parsed assistant reply on the message thread. */
    void applyAssistantReply (const juce::var& reply);

    /** Queues a request on the processor's own background worker. onResult runs on the
        message thread, and never after the processor has been destroyed. */
    void askAssistant (const juce::String& description,
                       std::function<void (const juce::String&)> onResult);

    /** Stops every request askAssistant queued: none calls back or changes a value afterwards.
        Message thread. */
    void cancelAssistant();

    /** The assistant key (plain, in memory only). Guarded: read by the assistant's worker. */
    juce::String getApiKey() const;

    /** The user preset the sound was loaded from, or empty while a factory program (the current
        program) is the sound's origin. Saved in the state. Any thread but the audio thread. */
    juce::String getPresetName() const;

    /** Names the user preset just loaded. A program chosen afterwards, by anyone, ends it. */
    void setPresetName (const juce::String& name);
    void setApiKey (const juce::String& newKey);

    /** Where the assistant's services are reached (services/AssistantSettings.h); any thread. */
    void setAssistantSettings (const AssistantSettings& newSettings);
    AssistantSettings getAssistantSettings() const;

    /** Seeds the processor's random generator so renders and tests are repeatable. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** The host parameter behind a slot, or nullptr for the slots without one. */
    juce::RangedAudioParameter* getParameterForSlot (int slot) const noexcept { return slotParameters.forSlot (slot); }

    bool isPrepared() const noexcept { return prepared.load(); }
    double getCurrentSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    // Analysis feeds, written by the audio thread and read by the widgets without a lock.
    static constexpr int scopeSize = 512;
    static constexpr int fftOrder = PowerSpectrum::order;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int spectrumSize = fftSize / 2;

    std::array<std::atomic<float>, spectrumSize> spectrumBins {};
    std::atomic<bool> spectrumReady { false };
    std::array<std::atomic<float>, scopeSize> scopeRing {};

    /** Message thread: an editor whose clock calls flushToHost() from now on, or no longer; while
        one does, the hand-overs' own timers rest. */
    void addHostFlusher();
    void removeHostFlusher();

    /** Message thread: hands waiting controller values and a program change to the host now. */
    void flushToHost();

    /** Spectrum frames are worked out only while something shows them: a reader counts itself in
        while it is there, and has its first frame within fftSize samples. Any thread. */
    void addSpectrumReader() noexcept { spectrumReaders.fetch_add (1, std::memory_order_relaxed); }
    void removeSpectrumReader() noexcept { spectrumReaders.fetch_sub (1, std::memory_order_relaxed); }

    // Commands from the editor, consumed by the audio thread.
    std::atomic<bool> triggerPending { false };
    std::atomic<bool> glitchEngaged { false };
    /** The tempo in force (the host's, an external clock's or the own tempo), for the editor. */
    std::atomic<float> hostBpm { 0.0f };

    /** The tempo comes from the host or an external clock, not the own tempo (editor). */
    std::atomic<bool> tempoFromHost { false };

    /** The sequencer's step playing now, or -1 (any thread, for the editor). */
    int getPlayingStep() const noexcept { return eventScheduler.getPlayingStep(); }

    /** Audio thread, between blocks: a timed event at this sample of the next block, as a tap on
        a mode button at that sample would give; quantise moves it to its grid line. */
    void scheduleTap (int sampleOffset) noexcept { eventScheduler.addTap (sampleOffset); }

    /** A clock for the Standalone to follow where the host gives no position (a JACK transport).
        Call before audio runs; the processor owns it. */
    void setExternalClock (std::unique_ptr<ExternalClock> clock) noexcept { externalClock = std::move (clock); }

    /** The glitch engine, for inspection by tests and the editor (read-only use). */
    const GlitchEngine& getGlitchEngine() const noexcept { return glitchEngine; }
    const SampleLoop& getSampleLoop() const noexcept { return sampleLoop; }

private:
    //==============================================================================
    void refreshSlotsFromParameters() noexcept;
    void applyTempoSync() noexcept;
    void handleControllers (const juce::MidiBuffer& midi) noexcept;
    void readTransport() noexcept;
    void takeSnapshot() noexcept;
    void applyAction (const EventScheduler::Action& action) noexcept;
    void advanceFilterModulation (bool designFilter, float envelopeLevel) noexcept;
    void updateRamps (bool snap) noexcept;
    void rebuildSpatialFilters() noexcept;

    /** The per-sample chain over up to maxRunLength samples; right is null for a mono block.
        grainOn: the grain delay runs in this run. */
    void processRun (float* left, float* right, int numSamples, bool grainOn) noexcept;
    // The steps of a run that belong to no stage: the input bounded and kept as the dry signal,
    // the envelope, filter and widths on the control grid, then the dry/wet mix and the output
    // gain, which also leave the run's mono sum in analysisMono. The first and the last are
    // built for each instruction-set level (see cpuBuilds::run).
    [[gnu::always_inline]] inline void boundInputAndKeepDry (float* left, float* right, int numSamples) noexcept;
    void shapeOnControlGrid (float* left, float* right, int numSamples, bool filterOn, bool stereo) noexcept;
    [[gnu::always_inline]] inline void finishRun (float* left, float* right, int numSamples) noexcept;
    template <typename Mix, typename Gain>
    [[gnu::always_inline]] inline void mixAndApplyGain (Mix mix, Gain gain, float* left, float* right, int numSamples) noexcept;

    /** The scope ring and the spectrum's fifo take the run's mono sum from analysisMono. */
    void pushAnalysis (int numSamples) noexcept;
    void computeSpectrumFrame() noexcept;
    void pushSlotToParameter (int slot, float value, bool evenIfUnchanged = false);
    void assignParameterQuietly (int slot, float value) noexcept;
    // Touches no member: the worker's thread may still be finishing it after the processor is
    // gone, so the key comes in and every effect goes out through the worker's guarded posts.
    static void runAssistantRequest (const juce::String& key, const juce::String& description,
                                     std::function<void (const juce::String&)> onResult,
                                     AssistantWorker& worker);
    void storeSlot (int slot, float value) noexcept { slotValues[(size_t) slot].store (value, std::memory_order_relaxed); }
    float slot (int index) const noexcept { return slotValues[(size_t) index].load (std::memory_order_relaxed); }

    //==============================================================================
    // DSP stages, in pipeline order. All buffers are fixed-size members.
    GlitchEngine glitchEngine;
    EnvelopeFollower envelopeFollower;
    BitCrusher bitCrusher;
    StereoPitchShifter pitchShifter;
    MetaFilter metaFilter;
    SpatialBands spatialBands;
    StereoGrainDelay grainDelay;
    AutoPanner autoPanner;
    SampleLoop sampleLoop;

    juce::AudioFormatManager formatManager;

    /** Shared by the glitch engine and both grain delays, within one sample loop. */
    juce::Random random;

    SlotParameters slotParameters;

    /** The settings of the block being processed (takeSnapshot). */
    BlockSnapshot block;

    /** MIDI controller values travel to their host parameters off the audio thread. */
    ControllerHandOver controllerHandOver;

    /** The parameter each controller sets, in the order of the controller table: looked up by
        its ID once, here, rather than per controller and block on the audio thread. */
    std::array<const vexatone::ParameterSpec*, vexatone::controllerSpecs.size()> controllerTargets {};

    std::atomic<int> currentProgram { 0 };

    /** Counts program changes, so one made on the audio thread ends a preset's name without
        touching the string there. */
    std::atomic<juce::uint32> programChanges { 0 };
    juce::uint32 presetNameProgramChanges = 0;
    juce::String presetName;
    mutable juce::CriticalSection presetNameLock;
    int hostFlushers = 0; // message thread only
    ProgramChangeNotifier programChangeNotifier { *this };

    // Automation glides over this long instead of stepping at a block edge.
    static constexpr double rampSeconds = 0.015;
    int rampSamples = 662;
    bool rampsNeedSnap = true;
    LinearRamp mixRamp, outputGainRamp, grainMixRamp;

    // The filter's LFO, envelope and coefficients move on this grid of samples, counted from
    // prepareToPlay, so the sound does not depend on the host's block size.
    static constexpr int controlInterval = 32;
    int samplesToControlTick = 0;

    /** The one place the control grid is stepped: over the next numSamples, onTick() at each of
        its ticks and onStretch (from, to) for the samples from one tick to the next. */
    template <typename OnTick, typename OnStretch>
    void stepControlGrid (int numSamples, OnTick&& onTick, OnStretch&& onStretch) noexcept
    {
        auto tick = samplesToControlTick;

        for (int done = 0; done < numSamples;)
        {
            if (tick == done)
            {
                onTick();
                tick += controlInterval;
            }

            const auto end = std::min (numSamples, tick);
            onStretch (done, end);
            done = end;
        }

        samplesToControlTick = tick - numSamples;
    }

    // The build of the run's own loops and of the shaping loop.
    const CpuFeatures::Level loopLevel;

    // Musical time: where the music is, and where this block's events start and end.
    TransportClock transportClock;
    std::unique_ptr<ExternalClock> externalClock;
    bool sequencerWasOn = false;
    EventScheduler eventScheduler;
    EventScheduler::Actions eventActions {};
    int numEventActions = 0;

    // The chain's scratch for one run: the dry input and the right channel of a mono block.
    static constexpr int maxRunLength = 256;

    std::array<float, maxRunLength> dryLeft {}, dryRight {}, monoRight {};

    int scopeWriteIndex = 0;
    std::array<float, maxRunLength> analysisMono {};
    std::atomic<int> spectrumReaders { 0 };

    PowerSpectrum powerSpectrum;
    std::array<float, fftSize> fftData {};
    std::array<float, spectrumSize> binPowers {};
    std::array<float, fftSize> fftFifo {};
    std::array<float, fftSize> hannWindow {};
    int fftFifoIndex = 0;

    std::array<std::atomic<float>, vexatone::numSlots> slotValues {};

    mutable juce::CriticalSection apiKeyLock;
    juce::String apiKey;

    /** Between prepareToPlay and releaseResources; hosts may prepare on another thread. */
    std::atomic<bool> prepared { false };
    double sampleRate = 44100.0;

    std::shared_ptr<AssistantWorker> assistantWorker;
    std::unique_ptr<SampleLoader> sampleLoader; // hands over into sampleLoop

    friend class AssistantWorker;
    friend class ControllerHandOver;
    friend class KorvaxProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaxProcessor)
};
