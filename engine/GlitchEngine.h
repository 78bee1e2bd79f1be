#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/**
    The first stage of the chain: keeps a history of the input and, during a time-limited glitch
    event, reshapes the signal by one of six modes.

    Events start from a trigger at a block start (MIDI note, mode button), from freeze, or from
    the optional random auto-trigger; a latched mode button keeps an event alive.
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
    };

    static constexpr int historySize = 65536;
    static constexpr int historyMask = historySize - 1;
    static constexpr int maxSliceLength = 32768;
    static constexpr int minSliceLength = 1024;
    static constexpr int tapeSize = 65536;

    /** Forces Idle and restarts the history write position; buffer contents stay. */
    void prepare() noexcept;

    /** Takes the per-block settings; starts (or restarts) an event when a trigger was pending. */
    void blockStart (const BlockSettings& settings, bool triggered, juce::Random& random) noexcept;

    /** Records the input, runs the event logic and, during an event, the selected mode.
        engaged is the editor's latched-mode flag as read for this sample. */
    void processSample (float& left, float& right, bool engaged, juce::Random& random) noexcept;

    bool isEventActive() const noexcept { return eventActive; }
    float getEventRemaining() const noexcept { return eventRemaining; }
    int getSliceLength() const noexcept { return sliceLength; }
    int getSliceRepeatCount() const noexcept { return sliceRepeatCount; }
    bool isSliceCaptured() const noexcept { return sliceCaptured; }
    bool isTapeRecorded() const noexcept { return tapeRecorded; }
    int getTapeLength() const noexcept { return tapeLength; }
    float getSliceSample (int channel, int index) const noexcept;

private:
    float nextEventLength (juce::Random& random) const noexcept;
    void startEvent (juce::Random& random) noexcept;
    void endEvent() noexcept;
    void captureSlice() noexcept;
    void finishSliceCopy() noexcept;

    /** Copies the next frames of a captured slice out of the history; two per sample finish
        the longest slice in 16384 samples, long before the history overwrites any of it. */
    void copySomeOfTheSlice() noexcept
    {
        for (int n = 0; n < 2 && sliceFramesCopied < sliceLength; ++n, ++sliceFramesCopied)
        {
            const auto from = (size_t) ((sliceHistoryStart + sliceFramesCopied) & historyMask);
            sliceL[(size_t) sliceFramesCopied] = historyL[from];
            sliceR[(size_t) sliceFramesCopied] = historyR[from];
        }
    }

    /** Frame index of the slice: from the copy once it has it, else from the history. */
    float sliceFrame (const std::array<float, historySize>& slice, const std::array<float, historySize>& history, int index) const noexcept
    {
        return index < sliceFramesCopied ? slice[(size_t) index]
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
    std::array<float, tapeSize> tapeL {}, tapeR {};

    int historyWriteIndex = 0;
    int sliceLength = 0;
    int sliceReadPos = 0;
    int sliceRepeatCount = 0;
    bool sliceCaptured = false;
    int sliceHistoryStart = 0;
    int sliceFramesCopied = 0;

    int tapeLength = 0;
    int tapeWritePos = 0;
    bool tapeRecorded = false;
    float stretchReadPos = 0.0f;

    float modPhase = 0.0f;
    float gatePhase = 0.0f;

    /** Never reset, so the scatter gain steps run on one global grid; unsigned, so it wraps. */
    uint32_t scatterCounter = 0;

    bool eventActive = false;
    float eventRemaining = 0.0f;
};

//==============================================================================
// The per-sample path, inline: it runs for every sample of every block.

inline void GlitchEngine::processSample (float& left, float& right, bool engaged, juce::Random& random) noexcept
{
    const auto sr = settings.sampleRate;

    historyL[(size_t) historyWriteIndex] = left;
    historyR[(size_t) historyWriteIndex] = right;
    historyWriteIndex = (historyWriteIndex + 1) & historyMask;

    if (sliceFramesCopied < sliceLength)
        copySomeOfTheSlice();

    // Supervision: only a frozen or held event can have more than a second left; once neither
    // holds it any more, it ends at once.
    if (eventActive && ! settings.freeze && ! engaged && eventRemaining > sr)
    {
        endEvent();
        eventRemaining = 0.0f;
    }
    else if (! eventActive && settings.freeze)
    {
        eventActive = true;
        sliceCaptured = false;
        eventRemaining = 9999.0f * sr;
    }

    if (settings.autoEnable && settings.amount > 0.001f && ! eventActive && ! settings.autoBlock)
        if (autoTriggerChance > random.nextFloat())
            startEvent (random);

    if (! eventActive)
        return;

    switch (settings.mode)
    {
        case stutter:   processStutter (left, right); break;
        case crush:     processCrush (left, right); break;
        case modulator: processModulator (left, right); break;
        case gater:     processGater (left, right); break;
        case stretcher: processStretcher (left, right); break;
        default:        processScatter (left, right, random); break;
    }

    eventRemaining -= 1.0f;

    if (eventRemaining <= 0.0f)
    {
        if (settings.freeze)
        {
            eventRemaining = 9999.0f * sr;
        }
        else if (engaged)
        {
            eventRemaining = 10.0f * sr;

            if (settings.mode == stretcher)
                stretchReadPos = 0.0f;
        }
        else
        {
            endEvent();
        }
    }
}

inline void GlitchEngine::processStutter (float& left, float& right) noexcept
{
    const auto length = stutterSliceLength;

    if (! sliceCaptured || length != sliceLength)
    {
        sliceLength = length;
        captureSlice();
        sliceReadPos = 0;
        sliceRepeatCount = 0;
        sliceCaptured = true;
    }

    const auto readIndex = (size_t) (settings.reverse ? length - sliceReadPos - 1 : sliceReadPos);
    left = sliceFrame (sliceL, historyL, (int) readIndex);
    right = sliceFrame (sliceR, historyR, (int) readIndex);

    if (++sliceReadPos >= sliceLength)
    {
        sliceReadPos = 0;

        if (! settings.freeze && ++sliceRepeatCount >= stutterPasses)
        {
            sliceRepeatCount = 0;
            captureSlice();
        }
    }
}
