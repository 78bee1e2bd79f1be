#include "services/JackTransportClock.h"

#include <jack/jack.h>

#include <cmath>
#include <dlfcn.h>

/** The few libjack functions the clock calls, looked up once. The library stays loaded for the
    process's life, as JUCE keeps it. */
struct JackTransportClock::Library
{
    using OpenFunction = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
    using CloseFunction = int (*) (jack_client_t*);
    using QueryFunction = jack_transport_state_t (*) (const jack_client_t*, jack_position_t*);
    using OnShutdownFunction = void (*) (jack_client_t*, JackShutdownCallback, void*);

    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    QueryFunction query = nullptr;
    OnShutdownFunction onShutdown = nullptr;

    bool isComplete() const noexcept { return open != nullptr && close != nullptr && query != nullptr && onShutdown != nullptr; }

    /** nullptr when libjack is not installed or lacks a function. */
    static const Library* get()
    {
        static const Library library = load();
        return library.isComplete() ? &library : nullptr;
    }

private:
    static Library load()
    {
        Library library;
        auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);

        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);

        if (handle == nullptr)
            return library;

        library.open = reinterpret_cast<OpenFunction> (dlsym (handle, "jack_client_open"));
        library.close = reinterpret_cast<CloseFunction> (dlsym (handle, "jack_client_close"));
        library.query = reinterpret_cast<QueryFunction> (dlsym (handle, "jack_transport_query"));
        library.onShutdown = reinterpret_cast<OnShutdownFunction> (dlsym (handle, "jack_on_shutdown"));
        return library;
    }
};

std::unique_ptr<ExternalClock> JackTransportClock::createFor (juce::AudioProcessor::WrapperType wrapper, OwnTempo ownTempo)
{
    if (wrapper != juce::AudioProcessor::wrapperType_Standalone)
        return {};

    return connect (std::move (ownTempo));
}

std::unique_ptr<JackTransportClock> JackTransportClock::connect (OwnTempo ownTempo)
{
    const auto* library = Library::get();

    if (library == nullptr)
        return {};

    // Without JackNoStartServer libjack would start a server of its own when none runs.
    jack_status_t status {};
    auto* client = library->open (clientName, JackNoStartServer, &status);

    if (client == nullptr)
        return {};

    std::unique_ptr<JackTransportClock> clock (new JackTransportClock (*library, client, std::move (ownTempo)));
    library->onShutdown (client, serverShutDown, clock.get());
    return clock;
}

JackTransportClock::JackTransportClock (const Library& libraryToUse, jack_client_t* clientToOwn, OwnTempo ownTempoToRead)
    : library (libraryToUse),
      client (clientToOwn),
      ownTempo (std::move (ownTempoToRead))
{
}

JackTransportClock::~JackTransportClock()
{
    // Closing also frees a client whose server has gone.
    library.close (client);
}

void JackTransportClock::serverShutDown (void* clock) noexcept
{
    // JACK's own thread: the client may not be used from here on.
    static_cast<JackTransportClock*> (clock)->serverGone.store (true, std::memory_order_relaxed);
}

bool JackTransportClock::read (PlayPosition& position) noexcept
{
    if (serverGone.load (std::memory_order_relaxed))
        return false;

    // The server keeps the transport in shared memory: the query copies it without a lock or a
    // call to the server, so it is safe on the audio thread.
    jack_position_t jackPosition {};
    const auto state = library.query (client, &jackPosition);
    fromTransport (state, jackPosition, ownTempo ? ownTempo() : 0.0, position);
    return true;
}

void JackTransportClock::fromTransport (jack_transport_state_t state, const jack_position_t& jackPosition, double ownBpm,
                                        PlayPosition& position) noexcept
{
    position = PlayPosition {};
    // Starting is the wait for slow-sync clients: the music has not moved yet.
    position.playing = state == JackTransportRolling || state == JackTransportLooping;

    const auto& p = jackPosition;

    // Without a master JACK knows only time: the position is that time at the own tempo, whose
    // bar lines the processor works out (its tempo stays the own one: bpm 0 says so).
    const auto countAtOwnTempo = [&]
    {
        if (p.frame_rate > 0 && std::isfinite (ownBpm) && ownBpm > 0.0)
        {
            position.ppq = (double) p.frame / (double) p.frame_rate * ownBpm / 60.0;
            position.hasPpq = true;
        }
    };

    if ((p.valid & JackPositionBBT) == 0)
    {
        countAtOwnTempo();
        return;
    }

    const auto usable = std::isfinite (p.beats_per_minute) && p.beats_per_minute > 0.0
                        && std::isfinite (p.beats_per_bar) && p.beats_per_bar > 0.0f
                        && std::isfinite (p.beat_type) && p.beat_type > 0.0f
                        && std::isfinite (p.ticks_per_beat) && p.ticks_per_beat > 0.0
                        && p.bar >= 1 && p.beat >= 1 && p.tick >= 0;

    if (! usable)
    {
        countAtOwnTempo();
        return;
    }

    // Counted from bar 1 beat 1 in whole bars of the current metre. bar_start_tick is not used:
    // masters disagree about it.
    const auto quartersPerBeat = 4.0 / (double) p.beat_type;
    const auto beatsPerBar = (double) p.beats_per_bar;
    const auto barStartBeats = (double) (p.bar - 1) * beatsPerBar;
    auto beats = barStartBeats + (double) (p.beat - 1) + (double) p.tick / p.ticks_per_beat;

    // A bar, beat and tick that a master set for a frame before this cycle's first.
    if ((p.valid & JackBBTFrameOffset) != 0 && p.frame_rate > 0)
        beats += (double) p.bbt_offset / (double) p.frame_rate * p.beats_per_minute / 60.0;

    // JACK counts its tempo in beats of the time signature's note value; positions and tempo
    // here are in quarter notes.
    position.bpm = p.beats_per_minute * quartersPerBeat;
    position.ppq = beats * quartersPerBeat;
    position.hasPpq = true;
    position.barStartPpq = barStartBeats * quartersPerBeat;
    position.hasBarStart = true;
    position.timeSigNumerator = juce::jmax (1, (int) std::lround (p.beats_per_bar));
    position.timeSigDenominator = juce::jmax (1, (int) std::lround (p.beat_type));
}
