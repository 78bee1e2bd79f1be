#pragma once

#include "engine/PlayPosition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <jack/transport.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    The JACK transport as the Standalone's clock: rolling or stopped, and where a timebase master
    gives them, its bar, beat, tempo and time signature. Without a master the transport's frame
    gives the position at the processor's own tempo.

    A JACK client of its own beside JUCE's audio device, never activated (it has no ports and no
    process callback: reading the transport needs neither). libjack is opened at run time, as
    JUCE opens it, so a machine without JACK runs the Standalone all the same.
*/
class JackTransportClock final : public ExternalClock
{
public:
    /** The tempo that counts the position when no timebase master gives one, in BPM; read on
        the audio thread, so it must neither lock nor allocate. */
    using OwnTempo = std::function<double()>;

    /** The clock for a processor made by the given wrapper: in JUCE's Standalone, the JACK
        transport when a JACK server is running; nullptr otherwise. In a plug-in host the host's
        play head rules, so nothing here runs there. Message thread. */
    static std::unique_ptr<ExternalClock> createFor (juce::AudioProcessor::WrapperType wrapper, OwnTempo ownTempo);

    /** A clock on the server that JACK clients reach here (JACK_DEFAULT_SERVER, else the
        default one), or nullptr when libjack is missing or no server runs. Never starts a server.
        Message thread. */
    static std::unique_ptr<JackTransportClock> connect (OwnTempo ownTempo = {});

    ~JackTransportClock() override;

    /** Audio thread: the transport's state at this moment. False once the server has gone. */
    bool read (PlayPosition& position) noexcept override;

    /** Whether the server is still there. */
    bool isConnected() const noexcept { return ! serverGone.load (std::memory_order_relaxed); }

    /** What a transport state and position say about the music, in quarter notes. Without a
        usable bar, beat and tempo (no timebase master, or one that gives nonsense) the bpm is 0,
        and the position is the frame counted at ownBpm (none when ownBpm is not above 0). */
    static void fromTransport (jack_transport_state_t state, const jack_position_t& jackPosition, double ownBpm,
                               PlayPosition& position) noexcept;

    /** The name this clock's client asks for; JACK may add a suffix if it is taken. */
    static constexpr const char* clientName = "Vexatone-transport";

private:
    struct Library;

    JackTransportClock (const Library& libraryToUse, jack_client_t* clientToOwn, OwnTempo ownTempoToRead);

    static void serverShutDown (void* clock) noexcept;

    const Library& library;
    jack_client_t* client;
    const OwnTempo ownTempo;
    std::atomic<bool> serverGone { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackTransportClock)
};
