#pragma once

/**
    Where the music is at the first sample of a block, as the processor reads it from the host's
    play head, from an external clock (a JACK transport in the Standalone), or from its own clock.
    Positions are in quarter notes (PPQ) from the song's start.
*/
struct PlayPosition
{
    bool playing = false;

    /** Beats per minute; 0 when unknown. */
    double bpm = 0.0;

    /** The block's first sample, in quarter notes; valid when hasPpq. */
    double ppq = 0.0;
    bool hasPpq = false;

    /** The last bar line at or before ppq, in quarter notes; valid when hasBarStart. */
    double barStartPpq = 0.0;
    bool hasBarStart = false;

    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    bool looping = false;
    double loopStartPpq = 0.0;
    double loopEndPpq = 0.0;
};

/**
    A source of musical time outside the host's play head, read once at the start of every block
    when the host gives no position of its own. Implementations are real-time safe.
*/
class ExternalClock
{
public:
    virtual ~ExternalClock() = default;

    /** Audio thread: fills position and returns true while the clock knows where it is. */
    virtual bool read (PlayPosition& position) noexcept = 0;
};
