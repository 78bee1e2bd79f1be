#include "engine/TransportClock.h"

#include <algorithm>
#include <cmath>

namespace
{
// Beyond this many quarter notes (about 190 days at 120 BPM) a position loses the precision a
// sample needs; a host reporting one is lying.
constexpr double largestPpq = 1.0e9;
} // namespace

void TransportClock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
}

bool TransportClock::readHost (juce::AudioPlayHead& playHead, PlayPosition& position) noexcept
{
    const auto info = playHead.getPosition();

    if (! info.hasValue())
        return false;

    position = {};

    if (const auto bpm = info->getBpm())
        position.bpm = *bpm;

    if (const auto ppq = info->getPpqPosition())
    {
        position.ppq = *ppq;
        position.hasPpq = true;
    }

    if (const auto barStart = info->getPpqPositionOfLastBarStart())
    {
        position.barStartPpq = *barStart;
        position.hasBarStart = true;
    }

    if (const auto signature = info->getTimeSignature())
    {
        position.timeSigNumerator = signature->numerator;
        position.timeSigDenominator = signature->denominator;
    }

    if (const auto loop = info->getLoopPoints())
    {
        position.loopStartPpq = loop->ppqStart;
        position.loopEndPpq = loop->ppqEnd;
    }

    position.looping = info->getIsLooping();
    position.playing = info->getIsPlaying();
    return true;
}

bool TransportClock::sanitise (PlayPosition& p) noexcept
{
    if (! std::isfinite (p.bpm) || p.bpm <= 0.0)
        p.bpm = 0.0;
    else
        p.bpm = std::clamp (p.bpm, lowestBpm, highestBpm);

    if (p.hasPpq && (! std::isfinite (p.ppq) || p.ppq < 0.0 || p.ppq > largestPpq))
        p.hasPpq = false;

    const auto denominatorIsAPowerOfTwo = p.timeSigDenominator >= 1 && p.timeSigDenominator <= 64
                                          && (p.timeSigDenominator & (p.timeSigDenominator - 1)) == 0;

    if (p.timeSigNumerator < 1 || p.timeSigNumerator > 64 || ! denominatorIsAPowerOfTwo)
    {
        p.timeSigNumerator = 4;
        p.timeSigDenominator = 4;
    }

    if (p.hasPpq)
    {
        const auto bar = barBeats (p);
        const auto barIsSound = p.hasBarStart && std::isfinite (p.barStartPpq) && p.barStartPpq <= p.ppq + 1.0e-9
                                && p.ppq - p.barStartPpq < bar + 1.0e-9;

        if (! barIsSound)
            p.barStartPpq = std::floor (p.ppq / bar + 1.0e-9) * bar;

        p.barStartPpq = std::min (p.barStartPpq, p.ppq);
        p.hasBarStart = true;
    }
    else
    {
        p.hasBarStart = false;
    }

    if (! std::isfinite (p.loopStartPpq) || ! std::isfinite (p.loopEndPpq) || p.loopEndPpq <= p.loopStartPpq)
        p.looping = false;

    return p.hasPpq || p.bpm > 0.0;
}

void TransportClock::beginBlock (juce::AudioPlayHead* hostPlayHead, ExternalClock* externalClock, double ownBpm,
                                 bool restartOwnClock) noexcept
{
    if (restartOwnClock)
        ownPpq = 0.0;

    PlayPosition host;
    const auto hostGaveSomething = hostPlayHead != nullptr && readHost (*hostPlayHead, host) && sanitise (host);

    if (hostGaveSomething && host.bpm > 0.0)
        lastHostBpm = host.bpm;

    // A host that gives a position rules; its tempo is its last known one if it gives none now.
    if (hostGaveSomething && host.hasPpq)
    {
        current = host;
        current.bpm = lastHostBpm;
        externalTempo = lastHostBpm > 0.0;

        if (current.bpm <= 0.0)
            current.playing = false;

        return;
    }

    PlayPosition external;

    if (externalClock != nullptr && externalClock->read (external) && sanitise (external))
    {
        current = external;
        externalTempo = current.bpm > 0.0;

        if (! externalTempo)
            current.bpm = std::clamp (ownBpm, lowestBpm, highestBpm);

        return;
    }

    // The own clock; a host that gives a tempo but no position still sets its tempo.
    current = {};
    externalTempo = lastHostBpm > 0.0;
    current.bpm = externalTempo ? lastHostBpm : std::clamp (std::isfinite (ownBpm) ? ownBpm : 120.0, lowestBpm, highestBpm);
    current.playing = true;
    current.hasPpq = true;
    current.ppq = ownPpq;
    current.hasBarStart = true;
    current.barStartPpq = std::floor (ownPpq / 4.0 + 1.0e-9) * 4.0;
}

void TransportClock::endBlock (int numSamples) noexcept
{
    const auto spb = samplesPerBeat();

    if (spb > 0.0)
        ownPpq += (double) numSamples / spb;

    // Long runs wrap on a whole number of bars, so the position keeps a sample's precision.
    if (ownPpq > 1.0e6)
        ownPpq -= 1.0e6;
}

double TransportClock::offsetOf (double ppq) const noexcept
{
    // A line within a millionth of a sample of one counts as on it: hosts work out block positions
    // from sample counts, and the rounding of that must not move an event a whole sample.
    return std::ceil ((ppq - current.ppq) * samplesPerBeat() - 1.0e-6);
}
