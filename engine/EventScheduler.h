#pragma once

#include "engine/GlitchEngine.h"
#include "engine/StepSequencer.h"
#include "engine/TransportClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

/**
    Decides, block by block, where glitch events start and end: from notes (held until their
    key is up, or timed), from the mode buttons and timed taps, on the next grid line when
    quantise is set, and from the step sequencer. The processor applies the list it makes at
    each action's sample; the engine itself knows nothing of keys, grids or patterns.
*/
class EventScheduler
{
public:
    /** What the scheduler reads of the settings for a block. */
    struct Settings
    {
        bool noteHold = true;
        double quantiseBeats = 0.0; // 0: off
        StepSequencer::Pattern pattern;

        /** A sequenced STUTTER's slice, in samples: the division, else one step. */
        double sequencedSliceLength = 0.0;
    };

    struct Action
    {
        enum class Kind
        {
            start,
            release
        };

        int offset = 0;
        Kind kind = Kind::start;
        GlitchEngine::EventStart how;
    };

    static constexpr int maxActions = 1024;
    using Actions = std::array<Action, maxActions>;

    void reset() noexcept;

    /** Audio thread, before the next block: a timed event at this sample of it, as a tap on a
        mode button at that sample would give (the render tool's triggers). */
    void addTap (int offset) noexcept;

    /** The block's actions in time order; returns how many. buttonTriggered: a mode button
        asked for an event at the block's start. */
    int plan (const juce::MidiBuffer& midi, int numSamples, bool buttonTriggered, const Settings& settings,
              const TransportClock& clock, Actions& actions) noexcept;

    int getPlayingStep() const noexcept { return sequencer.getPlayingStep(); }

private:
    enum class Owner
    {
        none,
        note,
        sequencer,
        other
    };

    void add (Actions& actions, int& count, int offset, Action::Kind kind, const GlitchEngine::EventStart& how) noexcept;
    void startNow (Actions& actions, int& count, int offset, bool fromNote, const Settings& settings, double gridSamples) noexcept;
    void request (Actions& actions, int& count, int offset, bool fromNote, const Settings& settings, const TransportClock& clock,
                  double samplesPerBeat) noexcept;

    std::bitset<16 * 128> keysDown;
    int numKeysDown = 0;
    Owner owner = Owner::none;

    // A start waiting for its grid line, at this position in beats.
    bool startPending = false;
    bool pendingFromNote = false;
    double pendingPpq = 0.0;
    double pendingGridBeats = 0.0;

    static constexpr int maxTaps = 256;
    std::array<int, maxTaps> taps {};
    int numTaps = 0;

    StepSequencer sequencer;
    StepSequencer::Changes stepChanges {};
};
