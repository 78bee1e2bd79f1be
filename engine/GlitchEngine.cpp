#include "engine/GlitchEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

GlitchEngine::GlitchEngine()
{
    // processBlock may run before prepareToPlay, at 44.1 kHz.
    prepare (44100.0);
}

void GlitchEngine::prepare (double sampleRate)
{
    fadeFrames = std::clamp ((int) std::lround (sampleRate * fadeSeconds), 1, maxFadeFrames);
    fadeStep = 1.0f / (float) fadeFrames;

    // The recording plus a run-out one fade long, which the loop's crossfade reads.
    tapeCapacity = (int) std::ceil (sampleRate * tapeSeconds) + maxFadeFrames + 2;

    if ((int) tapeL.size() < tapeCapacity)
    {
        tapeL.assign ((size_t) tapeCapacity, 0.0f);
        tapeR.assign ((size_t) tapeCapacity, 0.0f);
    }

    tapeLength = std::min (tapeLength, tapeCapacity - maxFadeFrames - 2);
    tapeWritePos = std::min (tapeWritePos, tapeLength);

    reset();
}

void GlitchEngine::reset() noexcept
{
    finishSliceCopy();

    historyWriteIndex = 0;
    framesRecorded = 0;
    sliceCaptured = false;
    sliceRecordsForward = false;
    slicePassIsLive = false;
    nextCaptureForward = false;
    refreshFromHere = false;
    eventOnGrid = false;
    heldEvent = false;
    eventModeOverride = -1;
    eventSliceLength = 0.0;
    crossfadeLawPending = false;
    eventActive = false;
    eventEnding = false;
    eventLevelFrames = 0;
    eventRemaining = 0.0f;
    jumpFramesDone = jumpFrames = 0;
    jumpWaitsOneSample = false;
}

void GlitchEngine::blockStart (const BlockSettings& newSettings, bool triggered, juce::Random& random) noexcept
{
    settings = newSettings;
    const auto sr = settings.sampleRate;
    const auto amount = settings.amount;
    const auto rate = settings.rate;

    stutterSliceLength = std::clamp ((int) (sr / std::max (rate, 0.5f)), minSliceLength, maxSliceLength);
    stutterPasses = 1 + (int) std::floor (7.0f * amount);

    // 32 levels at amount 0 down to 2 at amount 1, then a soft saturation with level make-up.
    crushLevels = std::pow (2.0f, std::max (1.0f + 4.0f * (1.0f - amount), 1.0f));
    crushDrive = 1.0f + 5.0f * amount;
    crushMakeup = 0.5f / std::sqrt (crushDrive);

    modulatorIncrement = (20.0f + 200.0f * rate) / sr;
    gateIncrement = (1.0f + 5.0f * rate) / sr;
    gateClosedGain = 1.0f - amount;
    stretchSpeed = rate / 10.0f * 0.95f + 0.05f;

    scatterStep = (uint32_t) std::max (1, (int) (20.0f / std::max (rate, 0.1f)));
    scatterFlipChance = amount * 0.15f * rate;
    autoTriggerChance = rate * amount / sr;

    if (triggered)
        startEvent (random, {});
}

float GlitchEngine::nextEventLength (juce::Random& random) const noexcept
{
    const auto sr = settings.sampleRate;
    const auto r = random.nextFloat();
    const auto period = sr / std::max (settings.rate, 0.1f) * (0.45f + 0.3f * r);
    const auto shortest = 0.008f * sr;

    return period < shortest ? shortest : std::min (period, 0.3f * sr);
}

void GlitchEngine::startEvent (juce::Random& random, const EventStart& how) noexcept
{
    // A restart while the old event still sounds crossfades from where its read would have gone.
    if (eventActive && eventMode() == stutter)
        keepStutterContinuation (lastSliceIndex, lastSliceDirection, false);
    else if (eventActive && eventMode() == stretcher && tapeRecorded)
        keepTapeContinuation (stretchReadPos - stretchSpeed, false);

    const auto sr = settings.sampleRate;
    const auto timed = ! how.held && ! (how.lengthSamples > 0.0);

    eventActive = true;
    eventEnding = false;
    heldEvent = how.held;
    eventOnGrid = how.onGrid;
    eventModeOverride = std::clamp (how.mode, -1, (int) scatter);
    eventSliceLength = std::clamp (how.sliceLength, 0.0, (double) maxSliceLength);

    // A held event is kept as a latched one is; a grid step lasts its length exactly.
    eventRemaining = how.held ? 10.0f * sr
                     : timed  ? nextEventLength (random)
                              : (float) std::min (how.lengthSamples, 10.0 * sr);

    switch (eventMode())
    {
        case stutter:
            sliceCaptured = false;
            nextCaptureForward = how.onGrid;
            break;
        case modulator:
            modPhase = 0.0f;
            break;
        case gater:
            gatePhase = 0.0f;
            break;
        case stretcher:
            tapeLength = std::clamp ((int) (sr * (float) tapeSeconds), 64, tapeCapacity - maxFadeFrames - 2);
            tapeWritePos = 0;
            tapeRecorded = false;
            replayStarting = false;
            stretchReadPos = 0.0f;
            break;
        case scatter:
            // A timed burst; a held or grid event scatters for as long as it lasts.
            if (timed)
                eventRemaining = std::min (eventRemaining, 0.04f * sr);
            break;
        default:
            break;
    }
}

void GlitchEngine::release() noexcept
{
    if (! heldEvent)
        return;

    heldEvent = false;

    if (eventActive && ! eventEnding && ! settings.freeze && ! latchedLastSeen)
        beginEnding();
}

void GlitchEngine::endEvent() noexcept
{
    heldEvent = false;
    eventOnGrid = false;
    eventModeOverride = -1;
    eventSliceLength = 0.0;
    eventActive = false;
    eventEnding = false;
    eventLevelFrames = 0;
    tapeRecorded = false;
    jumpFramesDone = jumpFrames = 0;
    jumpWaitsOneSample = false;
}

void GlitchEngine::beginEnding() noexcept
{
    // The mode keeps running for one fade, reading on past where the event stopped.
    eventEnding = true;
    eventRemaining = 0.0f;
}

void GlitchEngine::keepStutterContinuation (int lastIndex, int direction, bool fromNextSample) noexcept
{
    if (! eventActive || ! sliceCaptured || eventLevelFrames <= 0 || eventMode() != stutter)
        return;

    // A pass still playing the live input goes on as the live input.
    if (slicePassIsLive)
    {
        beginJumpFromDry (fromNextSample);
        return;
    }

    readSliceRun (lastIndex + direction, direction, continuationL, continuationR);
    keepOldPastFromSlice (lastIndex, direction);
    beginJump (false, fromNextSample);
}

void GlitchEngine::keepTapeContinuation (float lastPosition, bool fromNextSample) noexcept
{
    if (! eventActive || eventLevelFrames <= 0 || tapeLength <= 0)
        return;

    const auto highest = std::min (tapeWritePos, tapeCapacity) - 1;
    auto position = std::max (0.0f, lastPosition);

    for (int k = 0; k < fadeFrames; ++k)
    {
        position += stretchSpeed;
        const auto index = (size_t) std::clamp ((int) position, 0, std::max (0, highest));
        continuationL[(size_t) k] = tapeL[index];
        continuationR[(size_t) k] = tapeR[index];
    }

    keepOldPastFromTape (lastPosition);
    beginJump (false, fromNextSample);
}

void GlitchEngine::beginJumpFromDry (bool fromNextSample) noexcept
{
    if (eventLevelFrames <= 0)
        return;

    keepOldPastFromHistory();
    beginJump (true, fromNextSample);
}

void GlitchEngine::beginJump (bool fromDry, bool fromNextSample) noexcept
{
    jumpFromDry = fromDry;
    jumpFramesDone = 0;
    jumpFrames = fadeFrames;
    jumpWaitsOneSample = fromNextSample;
    crossfadeLawPending = true;
}

void GlitchEngine::readSliceRun (int firstIndex, int step, FadeFrames& intoL, FadeFrames& intoR) const noexcept
{
    // Past either edge the read goes into the slice's margins, which hold the input around it.
    const auto lowest = -sliceMargin, highest = sliceLength + sliceMargin - 1;

    for (int k = 0; k < fadeFrames; ++k)
    {
        const auto index = std::clamp (firstIndex + step * k, lowest, highest);
        intoL[(size_t) k] = sliceFrame (sliceL, historyL, index);
        intoR[(size_t) k] = sliceFrame (sliceR, historyR, index);
    }
}

void GlitchEngine::keepOldPastFromSlice (int lastIndex, int direction) noexcept
{
    readSliceRun (lastIndex, -direction, oldPastL, oldPastR);
}

void GlitchEngine::keepOldPastFromTape (float lastPosition) noexcept
{
    const auto highest = std::max (0, std::min (tapeWritePos, tapeCapacity) - 1);

    for (int k = 0; k < fadeFrames; ++k)
    {
        const auto index = (size_t) std::clamp ((int) (lastPosition - stretchSpeed * (float) k), 0, highest);
        oldPastL[(size_t) k] = tapeL[index];
        oldPastR[(size_t) k] = tapeR[index];
    }
}

void GlitchEngine::keepOldPastFromHistory() noexcept
{
    // The newest frame is the current sample's, which the history already holds.
    for (int k = 0; k < fadeFrames; ++k)
    {
        const auto index = (size_t) ((historyWriteIndex - 1 - k) & historyMask);
        oldPastL[(size_t) k] = historyL[index];
        oldPastR[(size_t) k] = historyR[index];
    }
}

void GlitchEngine::chooseCrossfadeLaw() noexcept
{
    crossfadeLawPending = false;

    // What precedes the new read's first frame, newest first.
    FadeFrames newPastL {}, newPastR {};

    if (eventMode() == stutter && sliceCaptured)
    {
        readSliceRun (lastSliceIndex - lastSliceDirection, -lastSliceDirection, newPastL, newPastR);
    }
    else if (eventMode() == stretcher && tapeLength > 0)
    {
        const auto justRead = stretchReadPos - stretchSpeed;

        for (int k = 0; k < fadeFrames; ++k)
        {
            const auto index = (size_t) std::clamp ((int) (justRead - stretchSpeed * (float) (k + 1)), 0, tapeLength - 1);
            newPastL[(size_t) k] = tapeL[index];
            newPastR[(size_t) k] = tapeR[index];
        }
    }
    else
    {
        crossfadeCorrelation = 0.0f;
        return;
    }

    crossfadeCorrelation = correlationOf (oldPastL.data(), oldPastR.data(), newPastL.data(), newPastR.data(), fadeFrames);
}

float GlitchEngine::correlationOf (const float* aLeft, const float* aRight, const float* bLeft, const float* bRight,
                                   int numFrames) noexcept
{
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int i = 0; i < numFrames; ++i)
    {
        ab += (double) aLeft[i] * bLeft[i] + (double) aRight[i] * bRight[i];
        aa += (double) aLeft[i] * aLeft[i] + (double) aRight[i] * aRight[i];
        bb += (double) bLeft[i] * bLeft[i] + (double) bRight[i] * bRight[i];
    }

    // Below about -120 dB on either side there is nothing to keep level.
    if (aa < 1.0e-12 * numFrames || bb < 1.0e-12 * numFrames)
        return 0.0f;

    return (float) std::clamp (ab / std::sqrt (aa * bb), 0.0, 1.0);
}

void GlitchEngine::captureSlice() noexcept
{
    // The slice is the last sliceLength input samples, ending with the current one. Copying up
    // to 32768 frames at once would make this one sample cost as much as a whole block, so the
    // copy is spread over the following samples (copySomeOfTheSlice); reads of frames not yet
    // copied go to the history, which keeps them unchanged far longer than the copy takes.
    sliceHistoryStart = (historyWriteIndex - sliceLength) & historyMask;
    sliceMargin = fadeFrames;
    sliceFramesCopied = 0;
    sliceRecordsForward = false;
    slicePassIsLive = false;
}

void GlitchEngine::captureSliceFromHere() noexcept
{
    // The current sample is already in the history: it is the slice's first frame. The copy
    // follows the recording (copySliceFrames).
    sliceHistoryStart = (historyWriteIndex - 1) & historyMask;
    sliceMargin = fadeFrames;
    sliceFramesCopied = 0;
    sliceRecordsForward = true;
    slicePassIsLive = true;
}

void GlitchEngine::recordRun (const float* left, const float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, historySize - historyWriteIndex);
        std::copy (left + done, left + done + count, historyL.begin() + historyWriteIndex);
        std::copy (right + done, right + done + count, historyR.begin() + historyWriteIndex);
        historyWriteIndex = (historyWriteIndex + count) & historyMask;
        done += count;
    }

    framesRecorded = std::min (framesRecorded + numSamples, historySize);

    copySliceFrames (2 * numSamples);
}

int GlitchEngine::steadyStutterSamples (int maxSamples, bool engaged) const noexcept
{
    const auto exact = syncedLength();

    if (eventMode() != stutter || ! eventActive || eventEnding || ! sliceCaptured || capturedLengthFor (exact) != sliceLength
        || exact != capturedExactLength || jumpWaitsOneSample || jumpFramesDone < jumpFrames || eventLevelFrames < fadeFrames)
        return 0;

    if (! settings.freeze && ! (engaged || heldEvent) && eventRemaining > settings.sampleRate)
        return 0;

    // The pass's last sample goes through processSample, and so does the one where the event's
    // time runs out.
    const auto untilPassEnds = passLength - sliceReadPos - 1;
    const auto untilEventEnds = eventRemaining - 1.0f;
    auto count = std::min (maxSamples, untilPassEnds);

    if (untilEventEnds < (float) count)
        count = std::max (0, (int) untilEventEnds);

    return count;
}

void GlitchEngine::replaySteadyStutter (float* left, float* right, int numSamples) noexcept
{
    recordRun (left, right, numSamples);

    const auto length = passLength;
    const auto reverse = settings.reverse && ! slicePassIsLive;
    const auto firstIndex = reverse ? length - sliceReadPos - 1 : sliceReadPos;
    const auto lastIndex = reverse ? firstIndex - (numSamples - 1) : firstIndex + numSamples - 1;

    if (std::max (firstIndex, lastIndex) + sliceMargin < sliceFramesCopied)
    {
        // The whole stretch is in the slice's copy: it is copied out as it stands, or reversed.
        const auto from = (std::size_t) (std::min (firstIndex, lastIndex) + sliceMargin);
        const auto to = from + (std::size_t) numSamples;

        if (reverse)
        {
            std::reverse_copy (sliceL.begin() + (std::ptrdiff_t) from, sliceL.begin() + (std::ptrdiff_t) to, left);
            std::reverse_copy (sliceR.begin() + (std::ptrdiff_t) from, sliceR.begin() + (std::ptrdiff_t) to, right);
        }
        else
        {
            std::copy (sliceL.begin() + (std::ptrdiff_t) from, sliceL.begin() + (std::ptrdiff_t) to, left);
            std::copy (sliceR.begin() + (std::ptrdiff_t) from, sliceR.begin() + (std::ptrdiff_t) to, right);
        }

        sliceReadPos += numSamples;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i, ++sliceReadPos)
        {
            const auto readIndex = reverse ? length - sliceReadPos - 1 : sliceReadPos;
            left[i] = sliceFrame (sliceL, historyL, readIndex);
            right[i] = sliceFrame (sliceR, historyR, readIndex);
        }
    }

    lastSliceIndex = numSamples > 0 ? lastIndex : 0;
    lastSliceDirection = reverse ? -1 : 1;

    // Taking one off at a time is exact below 2^24, so the rest of the stretch is taken off at
    // once there. Above it each step rounds, and a step that leaves the count where it was
    // leaves it there for good (a held event's 9999 seconds never move), so the steps stop.
    auto steps = numSamples;

    for (; steps > 0 && eventRemaining >= 16777216.0f; --steps)
    {
        const auto next = eventRemaining - 1.0f;

        if (next == eventRemaining)
        {
            steps = 0;
            break;
        }

        eventRemaining = next;
    }

    eventRemaining -= (float) steps;
}

void GlitchEngine::finishSliceCopy() noexcept
{
    copySliceFrames (sliceFramesWithMargins());
}

void GlitchEngine::processCrush (float& left, float& right) const noexcept
{
    auto crushOne = [this] (float x)
    {
        return std::tanh (crushDrive * std::round (crushLevels * x) / crushLevels) * crushMakeup;
    };

    left = crushOne (left);
    right = crushOne (right);
}

void GlitchEngine::processModulator (float& left, float& right) noexcept
{
    modPhase += modulatorIncrement;

    if (modPhase > 1.0f)
        modPhase -= 1.0f;

    const auto carrier = std::sin (juce::MathConstants<float>::twoPi * modPhase);
    const auto amount = settings.amount;

    auto modulate = [&] (float x)
    {
        return std::clamp (amount * carrier * x + (1.0f - amount) * x, -1.0f, 1.0f);
    };

    left = modulate (left);
    right = modulate (right);
}

void GlitchEngine::processGater (float& left, float& right) noexcept
{
    gatePhase += gateIncrement;

    if (gatePhase > 1.0f)
        gatePhase -= 1.0f;

    const auto gain = gatePhase < 0.5f ? 1.0f : gateClosedGain;
    left *= gain;
    right *= gain;
}

void GlitchEngine::processStretcher (float& left, float& right) noexcept
{
    // The recording goes on for one fade past its length (while the replay has begun): that
    // run-out is what the loop's crossfade starts from.
    const auto recordUpTo = std::min (tapeLength + fadeFrames, tapeCapacity);

    if (tapeWritePos < recordUpTo)
    {
        tapeL[(size_t) tapeWritePos] = left;
        tapeR[(size_t) tapeWritePos] = right;
    }

    if (! tapeRecorded)
    {
        if (++tapeWritePos >= tapeLength)
        {
            tapeRecorded = true;
            stretchReadPos = 0.0f;
            replayStarting = true;
        }

        return;
    }

    if (tapeWritePos < recordUpTo)
        ++tapeWritePos;

    if (tapeLength <= 0)
        return;

    // From the live signal into the replay, from its first sample on.
    if (std::exchange (replayStarting, false))
        beginJumpFromDry (false);

    const auto k = (size_t) ((int) stretchReadPos % tapeLength);
    left = tapeL[k];
    right = tapeR[k];
    stretchReadPos += stretchSpeed;

    // Wrapping keeps the position small, so a frozen replay never loses the float precision it
    // needs to advance; the read index is the same as without the wrap.
    if (stretchReadPos >= (float) tapeLength)
    {
        keepTapeContinuation (stretchReadPos - stretchSpeed, true);
        stretchReadPos -= (float) tapeLength;
    }
}

void GlitchEngine::processScatter (float& left, float& right, juce::Random& random) noexcept
{
    ++scatterCounter;

    if (scatterCounter % scatterStep == 0)
    {
        const auto gain = 1.0f + settings.amount * random.nextFloat() * 5.0f;
        left = std::clamp (left * gain, -1.0f, 1.0f);
        right = std::clamp (right * gain, -1.0f, 1.0f);
    }

    if (scatterFlipChance > random.nextFloat())
    {
        left = -left;
        right = -right;
    }
}

float GlitchEngine::getSliceSample (int channel, int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, sliceLength))
        return 0.0f;

    return channel == 0 ? sliceFrame (sliceL, historyL, index) : sliceFrame (sliceR, historyR, index);
}
