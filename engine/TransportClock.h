#pragma once

#include "engine/PlayPosition.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Where the music is for each block: the host's play head when it gives a position, else an
    external clock (a JACK transport), else the processor's own clock, which runs at the own
    tempo from 0, 4/4, always playing.

    A play head that lies cannot break the grid: a position that is no number or negative is no
    position, a tempo outside 20..999 BPM is clamped (0 is no tempo), a bar start after the
    position or far before it is worked out from the time signature, a loop that ends before it
    starts is no loop. Reading costs nothing per sample: once a block, on the audio thread.
*/
class TransportClock
{
public:
    static constexpr double lowestBpm = 20.0, highestBpm = 999.0;

    void prepare (double sampleRate) noexcept;

    /** Reads the block's position. restartOwnClock: the own clock goes back to 0 first. */
    void beginBlock (juce::AudioPlayHead* hostPlayHead, ExternalClock* externalClock, double ownBpm,
                     bool restartOwnClock) noexcept;

    /** Moves the own clock on by the block's samples. */
    void endBlock (int numSamples) noexcept;

    const PlayPosition& position() const noexcept { return current; }

    /** The tempo comes from the host (or the external clock), not the own tempo. */
    bool tempoIsExternal() const noexcept { return externalTempo; }

    /** The block has a grid: a tempo and a position, with the transport playing. */
    bool hasPlayingGrid() const noexcept { return current.playing && current.hasPpq && current.bpm > 0.0; }

    double samplesPerBeat() const noexcept { return current.bpm > 0.0 ? sampleRate * 60.0 / current.bpm : 0.0; }

    /** The first sample, counted from the block's start, at or after a position in beats. */
    double offsetOf (double ppq) const noexcept;

    /** A host's position made safe to count on, as described above; false when it has none. */
    static bool sanitise (PlayPosition& position) noexcept;

    /** The length of a bar in quarter notes. */
    static double barBeats (const PlayPosition& position) noexcept
    {
        return 4.0 * (double) position.timeSigNumerator / (double) position.timeSigDenominator;
    }

private:
    static bool readHost (juce::AudioPlayHead& playHead, PlayPosition& position) noexcept;

    double sampleRate = 44100.0;
    PlayPosition current;
    bool externalTempo = false;
    double lastHostBpm = 0.0;
    double ownPpq = 0.0;
};
