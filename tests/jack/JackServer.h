#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <sys/types.h>

namespace testing_support
{
/**
    A JACK server of the test's own: jackd on the dummy driver (48 kHz, 256-frame periods) under
    a private name, so it never meets a user's server, and JACK_DEFAULT_SERVER pointed at it for
    every client the test opens. Stopped when the object goes.
*/
class JackServer
{
public:
    JackServer();
    ~JackServer();

    /** Empty when the server runs; else why it could not start, for a skip message. */
    const std::string& getProblem() const noexcept { return problem; }

    const std::string& getName() const noexcept { return name; }

    /** Stops the server now (its clients see it go). */
    void stop();

    static constexpr int sampleRate = 48000;
    static constexpr int periodFrames = 256;
    /** How many server names the tests take turns with. */
    static constexpr int numNames = 4;

private:
    std::string name;
    std::string problem;
    pid_t pid = -1;
};

/** A client that acts as the timebase master: bar, beat and tick from the frame at a fixed tempo
    and metre, as JACK's own example master computes them. */
class TimebaseMaster
{
public:
    TimebaseMaster();
    ~TimebaseMaster();

    bool isOpen() const noexcept { return client != nullptr; }
    jack_client_t* getClient() const noexcept { return client; }

    /** Sets tempo and metre; they apply from the next relocation. */
    void setTempo (double beatsPerMinute, float beatsPerBar, float beatType) noexcept;

    /** Gives up being the master: the transport then carries no bar, beat or tempo, and a
        client that only steers the transport stands in (isOpen says whether it joined). */
    void release();

    /** Locates and waits until the server reports the new frame. */
    bool locateAndWait (jack_nframes_t frame);

    /** Starts or stops the transport and waits until the server reports it. */
    bool rollAndWait (bool shouldRoll);

private:
    static void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t*, int newPosition, void*);
    /** Leaves the server, if joined. */
    void closeClient();

    jack_client_t* client = nullptr;
    // Read by the timebase callback on JACK's thread.
    std::atomic<double> bpm { 120.0 };
    std::atomic<float> barBeats { 4.0f };
    std::atomic<float> noteValue { 4.0f };
};
} // namespace testing_support
