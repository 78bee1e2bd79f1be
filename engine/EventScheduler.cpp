#include "engine/EventScheduler.h"

#include <algorithm>
#include <cmath>

void EventScheduler::reset() noexcept
{
    keysDown.reset();
    numKeysDown = 0;
    owner = Owner::none;
    startPending = false;
    numTaps = 0;
    sequencer.reset();
}

void EventScheduler::addTap (int offset) noexcept
{
    if (numTaps < maxTaps)
        taps[(size_t) numTaps++] = std::max (0, offset);
}

void EventScheduler::add (Actions& actions, int& count, int offset, Action::Kind kind, const GlitchEngine::EventStart& how) noexcept
{
    // A block with more actions than the list holds keeps its first ones.
    if (count < maxActions)
        actions[(size_t) count++] = { offset, kind, how };
}

void EventScheduler::startNow (Actions& actions, int& count, int offset, bool fromNote, const Settings& settings, double gridSamples) noexcept
{
    GlitchEngine::EventStart how;
    how.onGrid = gridSamples > 0.0;

    if (fromNote && settings.noteHold)
    {
        // A key already up again (released before its grid line) still plays one grid step.
        how.held = numKeysDown > 0;
        how.lengthSamples = how.held ? 0.0 : std::max (1.0, gridSamples);
    }

    owner = fromNote ? Owner::note : Owner::other;
    add (actions, count, offset, Action::Kind::start, how);
}

void EventScheduler::request (Actions& actions, int& count, int offset, bool fromNote, const Settings& settings,
                              const TransportClock& clock, double samplesPerBeat) noexcept
{
    if (settings.quantiseBeats <= 0.0 || ! clock.hasPlayingGrid())
    {
        startNow (actions, count, offset, fromNote, settings, 0.0);
        return;
    }

    // The next grid line at or after the request, counted from the bar line.
    const auto& position = clock.position();
    const auto at = position.ppq + (double) offset / samplesPerBeat;
    const auto lines = std::ceil ((at - position.barStartPpq) / settings.quantiseBeats - 1.0e-6);

    startPending = true;
    pendingFromNote = fromNote;
    pendingGridBeats = settings.quantiseBeats;
    pendingPpq = position.barStartPpq + lines * settings.quantiseBeats;
}

int EventScheduler::plan (const juce::MidiBuffer& midi, int numSamples, bool buttonTriggered, const Settings& settings,
                          const TransportClock& clock, Actions& actions) noexcept
{
    int count = 0;
    const auto spb = clock.samplesPerBeat();
    const auto lastSample = std::max (0, numSamples - 1);

    // The step sequencer's changes come first: at one sample, a note played on a step line wins.
    const auto numChanges = sequencer.collect (settings.pattern, clock.position(), clock.hasPlayingGrid(), spb, numSamples,
                                               stepChanges);

    for (int i = 0; i < numChanges; ++i)
    {
        const auto& change = stepChanges[(size_t) i];

        if (change.value > 0)
        {
            GlitchEngine::EventStart how;
            how.onGrid = true;
            how.held = true;
            how.mode = change.value - 1;
            how.sliceLength = settings.sequencedSliceLength;
            owner = Owner::sequencer;
            add (actions, count, change.offset, Action::Kind::start, how);
        }
        else if (owner == Owner::sequencer)
        {
            owner = Owner::none;
            add (actions, count, change.offset, Action::Kind::release, {});
        }
    }

    // A start waiting for its grid line: here if the line is in this block (or was passed by a
    // jump), at once if the grid has gone.
    if (startPending)
    {
        const auto offset = clock.hasPlayingGrid() ? clock.offsetOf (pendingPpq) : 0.0;

        if (offset < (double) numSamples)
        {
            startPending = false;
            startNow (actions, count, (int) std::max (0.0, offset), pendingFromNote, settings, pendingGridBeats * spb);
        }
    }

    if (buttonTriggered)
        request (actions, count, 0, false, settings, clock, spb);

    for (int i = 0; i < numTaps; ++i)
        request (actions, count, std::min (taps[(size_t) i], lastSample), false, settings, clock, spb);

    numTaps = 0;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 3)
            continue;

        const auto status = data[0] & 0xF0;
        const auto isOn = status == 0x90 && data[2] > 0;
        const auto isOff = status == 0x80 || (status == 0x90 && data[2] == 0);

        if (! isOn && ! isOff)
            continue;

        // A time stamp outside the block is taken as its nearest edge.
        const auto offset = std::clamp (metadata.samplePosition, 0, lastSample);
        const auto key = (size_t) ((data[0] & 0x0F) * 128 + (data[1] & 0x7F));

        if (isOn)
        {
            if (! keysDown[key])
            {
                keysDown.set (key);
                ++numKeysDown;
            }

            request (actions, count, offset, true, settings, clock, spb);
        }
        else if (keysDown[key])
        {
            keysDown.reset (key);

            // The last key up ends the event its notes hold; a start still waiting keeps its step.
            if (--numKeysDown == 0 && owner == Owner::note && settings.noteHold && ! (startPending && pendingFromNote))
            {
                owner = Owner::none;
                add (actions, count, offset, Action::Kind::release, {});
            }
        }
    }

    // In time order, stable, so at one sample the sequencer's come first and the rest as they
    // came. An insertion sort: the list is nearly sorted, and the library's sorts may allocate.
    for (int i = 1; i < count; ++i)
    {
        const auto action = actions[(size_t) i];
        auto j = i;

        for (; j > 0 && actions[(size_t) (j - 1)].offset > action.offset; --j)
            actions[(size_t) j] = actions[(size_t) (j - 1)];

        actions[(size_t) j] = action;
    }

    return count;
}
