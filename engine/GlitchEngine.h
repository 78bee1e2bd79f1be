#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/**
    The first stage of the chain: keeps a history of the input and, during a time-limited glitch
    event, reshapes the signal by one of six modes.

    Events start from a trigger (a MIDI note at its own sample, a mode button at a block start),
    from freeze, or from the optional random auto-trigger; a latched mode button keeps an event
    alive.

    Every edge the engine makes by itself is a short crossfade: an event fades in from the dry
    signal and out to it, and a jump inside the replayed material (a STUTTER pass starting again,
    a fresh slice, the tape looping or restarting) crossfades from where the old read would have
    gone on into the new one. The steps GATER, SCATTER and CRUSH make are their sound and stay.
*/
class GlitchEngine
{
public:
    enum Mode : int
    {
        stutter = 0,
        crush = 1,
        modulator = 2,
        gater = 3,
        stretcher = 4,
        scatter = 5
    };

    /** Everything the engine reads from the working values, once per block. */
    struct BlockSettings
    {
        float sampleRate = 44100.0f;
        float amount = 0.0f;
        float rate = 1.0f;
        int mode = stutter;
        bool freeze = false;
        bool reverse = false;
        bool autoBlock = false;
        bool autoEnable = false;

        /** A STUTTER slice's exact length in samples when it follows the tempo (a division or a
            sequencer step); 0: the whole samples the rate gives. Passes then alternate between
            the whole numbers around it, so pass k starts within one sample of k lengths. */
        double syncedSliceLength = 0.0;
    };

    /** How an event starts. The defaults are a trigger's timed event with the selected mode. */
    struct EventStart
    {
        /** Started on a grid line: a STUTTER slice begins here, and its first pass plays (and
            records) the live input; off the grid the slice is the input just before. */
        bool onGrid = false;

        /** Lasts until release() (a held note, a sequencer step), not its own length. */
        bool held = false;

        /** Lasts exactly this many samples when above 0 (a grid step), instead of the random
            length; ignored for held events. */
        double lengthSamples = 0.0;

        /** The event's mode, or -1 for the selected one (a sequencer step plays its own). */
        int mode = -1;

        /** A STUTTER slice's exact length in samples for this event (a sequencer step's), or 0
            for the settings' own. */
        double sliceLength = 0.0;
    };

    static constexpr int historySize = 65536;
    static constexpr int historyMask = historySize - 1;
    static constexpr int maxSliceLength = 32768;
    static constexpr int minSliceLength = 1024;
    /** The tape holds this many seconds at any sample rate. */
    static constexpr double tapeSeconds = 1.2;

    /** Length of every crossfade the engine makes, the same time at every rate. */
    static constexpr double fadeSeconds = 0.003;

    /** The longest fade in frames: 3 ms at 192 kHz is 576. */
    static constexpr int maxFadeFrames = 1024;

    GlitchEngine();

    /** Sizes the tape and the fade for a rate (allocates: call it off the audio thread), then
        reset. */
    void prepare (double sampleRate);

    /** Forces Idle and restarts the history write position; buffer contents stay. */
    void reset() noexcept;

    /** Takes the per-block settings; starts (or restarts) an event when a trigger was pending. */
    void blockStart (const BlockSettings& settings, bool triggered, juce::Random& random) noexcept;

    /** Starts (or restarts) an event before the next processSample, as a note-on at that sample. */
    void trigger (juce::Random& random) noexcept { startEvent (random, {}); }

    /** Starts (or restarts) an event of the given kind before the next processSample. */
    void trigger (juce::Random& random, const EventStart& how) noexcept { startEvent (random, how); }

    /** Ends a held event before the next processSample, with its fade, unless freeze or a
        latched mode button keeps it; an event that is not held goes on. */
    void release() noexcept;

    /** A held event is sounding. */
    bool isHeld() const noexcept { return eventActive && ! eventEnding && heldEvent; }

    /** Records the input, runs the event logic and, during an event, the selected mode.
        engaged is the editor's latched-mode flag as read for this sample. */
    void processSample (float& left, float& right, bool engaged, juce::Random& random) noexcept;

    /** A run of samples in place, each as processSample with the flag read at that sample. While
        no event sounds and none can start inside the run, the run is only recorded; a STUTTER
        pass that goes on unchanged is replayed a stretch at a time. */
    void process (float* left, float* right, int numSamples, const std::atomic<bool>& engaged,
                  juce::Random& random) noexcept
    {
        if (! eventActive && ! settings.freeze && ! mayAutoTrigger())
        {
            recordRun (left, right, numSamples);
            return;
        }

        for (int i = 0; i < numSamples;)
        {
            const auto engagedNow = engaged.load (std::memory_order_relaxed);
            latchedLastSeen = engagedNow;

            if (const auto steady = steadyStutterSamples (numSamples - i, engagedNow); steady > 0)
            {
                replaySteadyStutter (left + i, right + i, steady);
                i += steady;
            }
            else
            {
                processSample (left[i], right[i], engagedNow, random);
                ++i;
            }
        }
    }

    bool isEventActive() const noexcept { return eventActive; }
    /** The mode the current event plays. */
    int getEventMode() const noexcept { return eventMode(); }
    float getEventRemaining() const noexcept { return eventRemaining; }
    int getSliceLength() const noexcept { return sliceLength; }
    int getSliceRepeatCount() const noexcept { return sliceRepeatCount; }
    bool isSliceCaptured() const noexcept { return sliceCaptured; }
    bool isTapeRecorded() const noexcept { return tapeRecorded; }
    int getTapeLength() const noexcept { return tapeLength; }
    int getFadeFrames() const noexcept { return fadeFrames; }
    float getSliceSample (int channel, int index) const noexcept;

    /** A jump's two gains at position x (0 = all old, 1 = all new) for material of correlation
        rho (0..1) on its two sides: the gains keep the sum's power, (1 - x) and x scaled by one
        factor. Unrelated material (rho 0) gets equal power, as its powers add; the same material
        in phase (rho 1) gets a straight line, which does not swell. The event's own fade is a
        straight line: there the mode reshapes the live signal, in phase with the dry one. */
    static void crossfadeGains (float x, float rho, float& oldGain, float& newGain) noexcept
    {
        const auto a = 1.0f - x;
        const auto scale = 1.0f / std::sqrt (a * a + x * x + 2.0f * rho * a * x);
        oldGain = a * scale;
        newGain = x * scale;
    }

    /** The correlation of two stereo stretches, clamped to 0..1 (0 when either is silent). */
    static float correlationOf (const float* aLeft, const float* aRight, const float* bLeft, const float* bRight,
                                int numFrames) noexcept;

private:
    /** The auto-trigger draws a number at every sample it may start an event on. */
    bool mayAutoTrigger() const noexcept
    {
        return settings.autoEnable && settings.amount > 0.001f && ! settings.autoBlock;
    }

    /** What processSample does with every input sample, for a whole run: record it into the
        history and go on copying the last slice, two frames a sample. The copy reads only frames
        processSample would read after they were recorded, so recording the run first reads the
        same values. */
    void recordRun (const float* left, const float* right, int numSamples) noexcept;

    /** How many of the next samples (up to maxSamples) a STUTTER event replays without anything
        but the read moving: at full level, no crossfade under way, no pass ending, no end of the
        event and no supervision that could end it. 0 when the next sample needs processSample.
        The latched flag is taken as read for the first of them: it can only end an event here,
        and it arrives from another thread at a moment no sample can tell apart. */
    int steadyStutterSamples (int maxSamples, bool engaged) const noexcept;

    /** processSample for such a stretch: record it, then read the slice on. */
    void replaySteadyStutter (float* left, float* right, int numSamples) noexcept;

    float nextEventLength (juce::Random& random) const noexcept;
    void startEvent (juce::Random& random, const EventStart& how) noexcept;
    int eventMode() const noexcept { return eventModeOverride >= 0 ? eventModeOverride : settings.mode; }

    /** The exact slice length the current event follows, 0 when the rate's whole samples. */
    double syncedLength() const noexcept { return eventSliceLength > 0.0 ? eventSliceLength : settings.syncedSliceLength; }

    /** Samples of STUTTER pass k of the current slice: the whole numbers between the exact
        starts, so passes stay on the tempo's grid. */
    int passLengthOf (juce::int64 pass) const noexcept
    {
        if (exactSliceLength <= 0.0)
            return sliceLength;

        return (int) (std::llround ((double) (pass + 1) * exactSliceLength) - std::llround ((double) pass * exactSliceLength));
    }

    /** The slice's length for the settings: the synced length's whole samples rounded up, or
        the rate's. */
    int capturedLengthFor (double exact) const noexcept
    {
        return exact > 0.0 ? std::clamp ((int) std::ceil (exact), minSliceLength, maxSliceLength) : stutterSliceLength;
    }
    void endEvent() noexcept;
    void captureSlice() noexcept;
    /** A slice that begins with the current sample: its first pass reads the input as it is
        recorded. */
    void captureSliceFromHere() noexcept;
    void finishSliceCopy() noexcept;
    void beginEnding() noexcept;

    /** One fade's frames of a stereo read. */
    using FadeFrames = std::array<float, maxFadeFrames>;

    /** Before a jump in the replayed material: keeps what the old read would have played next,
        for the crossfade into the new read, which begins with this sample or, when this sample
        was the old read's last, with the next. Does nothing while the event is silent. */
    void keepStutterContinuation (int lastIndex, int direction, bool fromNextSample) noexcept;
    void keepTapeContinuation (float lastPosition, bool fromNextSample) noexcept;
    void beginJumpFromDry (bool fromNextSample) noexcept;

    /** Starts a jump's crossfade once its old side is kept: the continuation, or the dry input. */
    void beginJump (bool fromDry, bool fromNextSample) noexcept;

    /** Keeps the frames the old read played last, newest first, for the crossfade's law. */
    void keepOldPastFromSlice (int lastIndex, int direction) noexcept;
    void keepOldPastFromTape (float lastPosition) noexcept;
    void keepOldPastFromHistory() noexcept;

    /** Reads fadeFrames frames of the slice, from firstIndex on by step (+1 or -1) a frame. */
    void readSliceRun (int firstIndex, int step, FadeFrames& intoL, FadeFrames& intoR) const noexcept;

    /** At a crossfade's first sample: the law from the correlation of what the old read played
        last and what precedes the new read, the one measure both sides always have (the new
        read's future may be live input, the old one's too). */
    void chooseCrossfadeLaw() noexcept;

    /** Frames the slice copy holds around the slice itself: a lead-in before its first frame (the
        continuation of a reversed pass) and a run-out after its last (that of a forward pass). */
    int sliceFramesWithMargins() const noexcept { return sliceLength + 2 * sliceMargin; }

    /** Copies the next frames of a captured slice and its margins out of the history; two per
        sample finish the longest slice in about 17000 samples, long before the history overwrites
        any of it. The run-out is copied after it was recorded: it begins a slice length later. */
    void copySomeOfTheSlice() noexcept { copySliceFrames (2); }

    /** Copies up to maxFrames more frames of the slice and its margins out of the history. */
    void copySliceFrames (int maxFrames) noexcept
    {
        auto end = std::min (sliceFramesWithMargins(), sliceFramesCopied + maxFrames);

        // A slice that begins at its event is still being recorded: only what is in the history.
        if (sliceRecordsForward)
            end = std::min (end, (historyWriteIndex - sliceHistoryStart + sliceMargin) & historyMask);

        for (; sliceFramesCopied < end; ++sliceFramesCopied)
        {
            const auto from = (size_t) ((sliceHistoryStart - sliceMargin + sliceFramesCopied) & historyMask);
            sliceL[(size_t) sliceFramesCopied] = historyL[from];
            sliceR[(size_t) sliceFramesCopied] = historyR[from];
        }
    }

    /** Frame index of the slice (-margin .. length + margin - 1): from the copy once it has it,
        else from the history. */
    float sliceFrame (const std::array<float, historySize>& slice, const std::array<float, historySize>& history, int index) const noexcept
    {
        const auto stored = index + sliceMargin;
        return stored < sliceFramesCopied ? slice[(size_t) stored]
                                          : history[(size_t) ((sliceHistoryStart + index) & historyMask)];
    }

    void processStutter (float& left, float& right) noexcept;
    void processCrush (float& left, float& right) const noexcept;
    void processModulator (float& left, float& right) noexcept;
    void processGater (float& left, float& right) noexcept;
    void processStretcher (float& left, float& right) noexcept;
    void processScatter (float& left, float& right, juce::Random& random) noexcept;

    BlockSettings settings;

    // Per-block constants derived from the settings.
    int stutterSliceLength = minSliceLength;
    int stutterPasses = 1;
    float crushLevels = 32.0f;
    float crushDrive = 1.0f;
    float crushMakeup = 1.0f;
    float modulatorIncrement = 0.0f;
    float gateIncrement = 0.0f;
    float gateClosedGain = 1.0f;
    float stretchSpeed = 1.0f;
    uint32_t scatterStep = 1;
    float scatterFlipChance = 0.0f;
    float autoTriggerChance = 0.0f;

    std::array<float, historySize> historyL {}, historyR {};
    std::array<float, historySize> sliceL {}, sliceR {};

    // Sized in prepare: the tape's seconds and a run-out of one fade for the loop's crossfade.
    std::vector<float> tapeL, tapeR;
    int tapeCapacity = 0;

    int fadeFrames = 1;
    float fadeStep = 1.0f;

    // The event's level between dry (0) and the mode's output (fadeFrames), and whether it is on
    // its way out: an ended event keeps running its mode for one fade while it fades to dry.
    int eventLevelFrames = 0;
    bool eventEnding = false;

    // A jump's crossfade: what the old read would have played, and how much of it is left.
    FadeFrames continuationL {}, continuationR {};
    int jumpFramesDone = 0;
    int jumpFrames = 0;
    bool jumpFromDry = false;
    bool jumpWaitsOneSample = false;
    int lastSliceIndex = 0;
    int lastSliceDirection = 1;

    int historyWriteIndex = 0;
    int sliceLength = 0;
    int sliceReadPos = 0;
    int sliceRepeatCount = 0;
    bool sliceCaptured = false;
    int sliceHistoryStart = 0;
    int sliceFramesCopied = 0;
    int sliceMargin = 0;

    int tapeLength = 0;
    int tapeWritePos = 0;
    bool tapeRecorded = false;
    bool replayStarting = false;
    float stretchReadPos = 0.0f;

    float modPhase = 0.0f;
    float gatePhase = 0.0f;

    // What the current event is: held until release(), a fixed length, its own mode, its
    // slice begun at its start.
    bool heldEvent = false;
    int eventModeOverride = -1;
    double eventSliceLength = 0.0;
    bool sliceRecordsForward = false;
    bool slicePassIsLive = false;
    bool nextCaptureForward = false;
    bool refreshFromHere = false;
    bool eventOnGrid = false;

    // The stutter's passes on the tempo's grid: the exact length and the pass being played.
    double exactSliceLength = 0.0;
    double capturedExactLength = 0.0;
    juce::int64 passIndex = 0;
    int passLength = 0;

    // A crossfade's law: what the old read played last (newest first), and the correlation.
    FadeFrames oldPastL {}, oldPastR {};
    bool crossfadeLawPending = false;
    float crossfadeCorrelation = 0.0f;

    // Input recorded into the history since the reset, up to its size: a slice wanting more
    // than there is (an event at the very start) is recorded forward instead of holding silence.
    int framesRecorded = 0;

    // The latched flag as the last sample read it, for a release between samples.
    bool latchedLastSeen = false;

    /** Never reset, so the scatter gain steps run on one global grid; unsigned, so it wraps. */
    uint32_t scatterCounter = 0;

    bool eventActive = false;
    float eventRemaining = 0.0f;
};

//==============================================================================
// The per-sample path, inline: it runs for every sample of every block.

// Forced inline: in a run's loop the settings and state stay in registers between samples.
forcedinline void GlitchEngine::processSample (float& left, float& right, bool engaged, juce::Random& random) noexcept
{
    const auto sr = settings.sampleRate;
    const auto dryLeft = left, dryRight = right;

    historyL[(size_t) historyWriteIndex] = left;
    historyR[(size_t) historyWriteIndex] = right;
    historyWriteIndex = (historyWriteIndex + 1) & historyMask;
    framesRecorded = std::min (framesRecorded + 1, historySize);

    if (sliceFramesCopied < sliceFramesWithMargins())
        copySomeOfTheSlice();

    // An event fading out has ended as far as starting new ones is concerned.
    const auto running = eventActive && ! eventEnding;

    // A held note counts as a latched button: it keeps its event alive.
    const auto kept = engaged || heldEvent;

    // Supervision: only a frozen or held event can have more than a second left; once neither
    // holds it any more, it ends at once (with its fade).
    if (running && ! settings.freeze && ! kept && eventRemaining > sr)
    {
        beginEnding();
    }
    else if (! running && settings.freeze)
    {
        if (eventActive)
            keepStutterContinuation (lastSliceIndex, lastSliceDirection, false);

        eventActive = true;
        eventEnding = false;
        heldEvent = false;
        eventOnGrid = false;
        eventModeOverride = -1;
        eventSliceLength = 0.0;
        sliceCaptured = false;
        eventRemaining = 9999.0f * sr;
    }

    if (mayAutoTrigger() && ! (eventActive && ! eventEnding))
        if (autoTriggerChance > random.nextFloat())
            startEvent (random, {});

    if (! eventActive)
        return;

    switch (eventMode())
    {
        case stutter: processStutter (left, right); break;
        case crush: processCrush (left, right); break;
        case modulator: processModulator (left, right); break;
        case gater: processGater (left, right); break;
        case stretcher: processStretcher (left, right); break;
        default: processScatter (left, right, random); break;
    }

    if (jumpWaitsOneSample)
    {
        jumpWaitsOneSample = false;
    }
    else if (jumpFramesDone < jumpFrames)
    {
        if (crossfadeLawPending)
            chooseCrossfadeLaw();

        float oldGain, newGain;
        crossfadeGains ((float) (jumpFramesDone + 1) * fadeStep, crossfadeCorrelation, oldGain, newGain);
        const auto oldLeft = jumpFromDry ? dryLeft : continuationL[(size_t) jumpFramesDone];
        const auto oldRight = jumpFromDry ? dryRight : continuationR[(size_t) jumpFramesDone];
        left = oldGain * oldLeft + newGain * left;
        right = oldGain * oldRight + newGain * right;
        ++jumpFramesDone;
    }

    if (eventEnding)
    {
        if (--eventLevelFrames <= 0)
        {
            endEvent();
            left = dryLeft;
            right = dryRight;
            return;
        }
    }
    else if (eventLevelFrames < fadeFrames)
    {
        ++eventLevelFrames;
    }

    if (eventLevelFrames < fadeFrames)
    {
        const auto level = (float) eventLevelFrames * fadeStep;
        left = dryLeft + level * (left - dryLeft);
        right = dryRight + level * (right - dryRight);
    }

    if (eventEnding)
        return;

    eventRemaining -= 1.0f;

    if (eventRemaining <= 0.0f)
    {
        if (settings.freeze)
        {
            eventRemaining = 9999.0f * sr;
        }
        else if (kept)
        {
            eventRemaining = 10.0f * sr;

            if (eventMode() == stretcher && tapeRecorded)
            {
                keepTapeContinuation (stretchReadPos - stretchSpeed, true);
                stretchReadPos = 0.0f;
            }
        }
        else
        {
            beginEnding();
        }
    }
}

inline void GlitchEngine::processStutter (float& left, float& right) noexcept
{
    const auto exact = syncedLength();
    const auto length = capturedLengthFor (exact);

    if (! sliceCaptured || length != sliceLength || exact != capturedExactLength)
    {
        if (sliceCaptured)
            keepStutterContinuation (lastSliceIndex, lastSliceDirection, false);

        sliceLength = length;
        exactSliceLength = capturedExactLength = exact;

        // On the grid, or with less input behind it than a slice: the slice begins here.
        // A refresh of a grid event's slice keeps the passes' count, so they stay on its grid.
        const auto refreshing = std::exchange (refreshFromHere, false);

        if (std::exchange (nextCaptureForward, false) || refreshing || framesRecorded < length)
            captureSliceFromHere();
        else
            captureSlice();

        if (! refreshing)
        {
            passIndex = 0;
            passLength = passLengthOf (0);
        }

        sliceReadPos = 0;
        sliceRepeatCount = 0;
        sliceCaptured = true;
    }

    // A pass that plays the input as it comes in can only play it forwards.
    const auto reverse = settings.reverse && ! slicePassIsLive;
    const auto direction = reverse ? -1 : 1;
    const auto readIndex = reverse ? passLength - sliceReadPos - 1 : sliceReadPos;
    left = sliceFrame (sliceL, historyL, readIndex);
    right = sliceFrame (sliceR, historyR, readIndex);
    lastSliceIndex = readIndex;
    lastSliceDirection = direction;

    if (++sliceReadPos >= passLength)
    {
        sliceReadPos = 0;

        // The pass would go on past the slice's edge: that is where the crossfade into the next
        // pass starts from, so the loop has no step. A first pass that played the live input
        // goes on as the live input.
        const auto wasLive = std::exchange (slicePassIsLive, false);

        if (wasLive)
            beginJumpFromDry (true);
        else
            keepStutterContinuation (readIndex, direction, true);

        passLength = passLengthOf (++passIndex);

        // A slice that began at its pass is played live once, then repeated as the amount says;
        // in an event that started on the grid the next one begins where the repeats end, so
        // every slice is heard as it came in. Any other slice is taken again from the input
        // just played.
        if (! settings.freeze && ! wasLive && ++sliceRepeatCount >= stutterPasses)
        {
            sliceRepeatCount = 0;

            if (eventOnGrid)
            {
                refreshFromHere = true;
                sliceCaptured = false;
            }
            else
            {
                captureSlice();
            }
        }
    }
}
