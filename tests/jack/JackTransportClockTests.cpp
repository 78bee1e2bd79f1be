/*
 * Checks how a JACK transport turns into the PlayPosition the engine reads, in two stages. The
 * first tests feed hand-built positions straight to fromTransport, so they need no server and
 * their expected values are exact. The later ones use a fixture that starts a private jackd, joins
 * it with a timebase master and connects a clock to the same server, then steers the transport
 * through the master and compares what the clock reads. The server has to exist before either
 * client, because its constructor sets the environment variable by which they find it.
 */
#include "common/AllocationCounter.h"
#include "jack/JackServer.h"
#include "services/JackTransportClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using testing_support::JackServer;
using testing_support::TimebaseMaster;
using namespace std::chrono_literals;

constexpr double rate = JackServer::sampleRate;

// The frame and bbt_offset stay 0 from the value initialisation, so a test that depends on either
// has to set it afterwards.
jack_position_t bbt (int32_t bar, int32_t beat, int32_t tick, float beatsPerBar, float beatType, double bpm)
{
    jack_position_t p {};
    p.frame_rate = (jack_nframes_t) rate;
    p.valid = JackPositionBBT;
    p.bar = bar;
    p.beat = beat;
    p.tick = tick;
    p.beats_per_bar = beatsPerBar;
    p.beat_type = beatType;
    p.ticks_per_beat = 1920.0;
    p.beats_per_minute = bpm;
    return p;
}

TEST (JackTransportClock, TransportPositionsBecomeQuarterNotesFromTheSongStart)
{
    // Expected values are in quarter notes, while the JACK fields count in notes of beat_type, so
    // bpm here can differ from the one given to bbt.
    struct Case
    {
        const char* what;
        jack_transport_state_t state;
        jack_position_t jack;
        bool playing;
        double bpm, ppq, barStart;
        int numerator, denominator;
    };

    auto offset = bbt (3, 1, 0, 4.0f, 4.0f, 120.0);
    // The offset field counts only when its own bit is set beside the BBT one. OR-ing the two
    // enumerators yields an integer, hence the cast back.
    offset.valid = (jack_position_bits_t) (JackPositionBBT | JackBBTFrameOffset);
    offset.bbt_offset = 12000; // a quarter of a second, half a beat at 120 BPM

    // Take the 6/8 case: bar 2 beat 4 is 6 + 3 = 9 eighths from the start, so 4.5 quarters, the
    // bar starts at 6 eighths = 3.0, and 180 eighths a minute are 90 quarters. With the frame
    // offset, bar 3 starts at 8.0 and 12000 frames add 0.5, giving 8.5.
    const Case cases[] = {
        { "bar 1 beat 1, stopped", JackTransportStopped, bbt (1, 1, 0, 4.0f, 4.0f, 120.0), false, 120.0, 0.0, 0.0, 4, 4 },
        { "bar 3 beat 2 and a half, rolling", JackTransportRolling, bbt (3, 2, 960, 4.0f, 4.0f, 120.0), true, 120.0, 9.5, 8.0, 4, 4 },
        { "3/4 at 90, bar 2 beat 3", JackTransportRolling, bbt (2, 3, 0, 3.0f, 4.0f, 90.0), true, 90.0, 5.0, 3.0, 3, 4 },
        { "6/8: eighths are half quarters", JackTransportRolling, bbt (2, 4, 0, 6.0f, 8.0f, 180.0), true, 90.0, 4.5, 3.0, 6, 8 },
        { "starting is not yet playing", JackTransportStarting, bbt (1, 1, 0, 4.0f, 4.0f, 120.0), false, 120.0, 0.0, 0.0, 4, 4 },
        { "bar, beat and tick of an earlier frame", JackTransportRolling, offset, true, 120.0, 8.5, 8.0, 4, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayPosition position;
        // A master's bar and beat rule over the own tempo.
        JackTransportClock::fromTransport (c.state, c.jack, 77.0, position);
        EXPECT_EQ (position.playing, c.playing);
        EXPECT_DOUBLE_EQ (position.bpm, c.bpm);
        ASSERT_TRUE (position.hasPpq);
        EXPECT_DOUBLE_EQ (position.ppq, c.ppq);
        ASSERT_TRUE (position.hasBarStart);
        EXPECT_DOUBLE_EQ (position.barStartPpq, c.barStart);
        EXPECT_EQ (position.timeSigNumerator, c.numerator);
        EXPECT_EQ (position.timeSigDenominator, c.denominator);
    }
}

TEST (JackTransportClock, WithoutAUsableTimebaseTheFrameCountsAtTheOwnTempo)
{
    struct Case
    {
        const char* what;
        jack_position_t jack;
    };

    // Bar, beat and tempo stay filled in and only the valid bits are cleared, so this case passes
    // only if those bits are consulted.
    auto noMaster = bbt (2, 1, 0, 4.0f, 4.0f, 120.0);
    noMaster.valid = (jack_position_bits_t) 0;

    const Case cases[] = {
        { "no timebase master", noMaster },
        { "tempo 0", bbt (2, 1, 0, 4.0f, 4.0f, 0.0) },
        { "tempo NaN", bbt (2, 1, 0, 4.0f, 4.0f, std::nan ("")) },
        { "tempo infinite", bbt (2, 1, 0, 4.0f, 4.0f, HUGE_VAL) },
        { "bar 0", bbt (0, 1, 0, 4.0f, 4.0f, 120.0) },
        { "beat 0", bbt (1, 0, 0, 4.0f, 4.0f, 120.0) },
        { "negative tick", bbt (1, 1, -5, 4.0f, 4.0f, 120.0) },
        { "no beats in a bar", bbt (1, 1, 0, 0.0f, 4.0f, 120.0) },
        { "note value 0", bbt (1, 1, 0, 4.0f, 0.0f, 120.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two seconds in: four quarter notes at the own 120 BPM, three at 90.
        auto jack = c.jack;
        jack.frame = 96000;

        for (const auto& [ownBpm, ppq] : { std::pair { 120.0, 4.0 }, std::pair { 90.0, 3.0 } })
        {
            PlayPosition position;
            JackTransportClock::fromTransport (JackTransportRolling, jack, ownBpm, position);
            EXPECT_TRUE (position.playing);
            // The own tempo drives ppq but is not reported as the transport's: bpm is 0 while
            // hasPpq is true.
            EXPECT_EQ (position.bpm, 0.0);
            ASSERT_TRUE (position.hasPpq);
            EXPECT_DOUBLE_EQ (position.ppq, ppq);
            EXPECT_FALSE (position.hasBarStart);
        }

        // No own tempo (or one that is no tempo): no position at all.
        for (const auto ownBpm : { 0.0, -5.0, std::nan ("") })
        {
            PlayPosition position;
            // Set beforehand, so the check below proves that fromTransport clears the flag and
            // does not merely leave a default alone.
            position.hasPpq = true;
            JackTransportClock::fromTransport (JackTransportStopped, jack, ownBpm, position);
            EXPECT_FALSE (position.playing);
            EXPECT_FALSE (position.hasPpq);
        }
    }
}

TEST (JackTransportClock, NoClockWithoutAServerAndNoneIsStarted)
{
    // The process id keeps the name apart from servers of other runs. The variable stays set for
    // the process until a JackServer overwrites it.
    setenv ("JACK_DEFAULT_SERVER", ("vexatone-nobody-" + std::to_string (getpid())).c_str(), 1);
    EXPECT_EQ (JackTransportClock::connect(), nullptr);
    EXPECT_EQ (JackTransportClock::createFor (juce::AudioProcessor::wrapperType_Standalone, {}), nullptr);
    // Had the first try started a server, the second would find it.
    EXPECT_EQ (JackTransportClock::connect(), nullptr);
}

class JackTransportOnAServer : public ::testing::Test
{
protected:
    // A skip or failed assertion here keeps the test body from running, but TearDown still runs,
    // with master or clock possibly null.
    void SetUp() override
    {
        server = std::make_unique<JackServer>();

        if (! server->getProblem().empty())
            GTEST_SKIP() << "JACK tests skipped: " << server->getProblem();

        master = std::make_unique<TimebaseMaster>();
        ASSERT_TRUE (master->isOpen()) << "the test's timebase master could not join the server";
        // The callback captures the fixture and loads ownBpm when called, so a test can change the
        // tempo while the clock is connected.
        clock = JackTransportClock::connect ([this]
                                             { return ownBpm.load(); });
        ASSERT_NE (clock, nullptr);
    }

    void TearDown() override
    {
        // The clock goes first because its callback uses this fixture, and ownBpm, declared last,
        // would be destroyed before it. Both clients leave before the server stops.
        clock.reset();
        master.reset();
        server.reset();
    }

    /** Reads the clock between two queries of the same frame, so the expected position is known
        exactly; returns that frame. */
    jack_nframes_t readAtKnownFrame (PlayPosition& position)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            jack_position_t before {}, after {};
            jack_transport_query (master->getClient(), &before);
            const auto ok = clock->read (position);
            jack_transport_query (master->getClient(), &after);

            // A rolling transport moves on by a 256-frame period about every 5.3 ms, so a read
            // that straddles a step sees two different frames and is tried again. The BBT bits
            // must agree too, or the read could fall on either side of a change in timebase.
            if (ok && before.frame == after.frame && (after.valid & JackPositionBBT) == (before.valid & JackPositionBBT))
                return before.frame;
        }

        ADD_FAILURE() << "the transport never held still for one read";
        return 0;
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<TimebaseMaster> master;
    std::unique_ptr<JackTransportClock> clock;
    std::atomic<double> ownBpm { 100.0 };
};

// Quarter notes at 120 BPM: two a second. The master's tick has 1920 steps a beat.
constexpr double quarterTolerance = 1.0 / 1920.0;

TEST_F (JackTransportOnAServer, StandaloneGetsTheClockAndPlugInHostsDoNot)
{
    // This proves a server is reachable, so the nulls below come from the wrapper type and not
    // from a missing server.
    EXPECT_NE (JackTransportClock::createFor (juce::AudioProcessor::wrapperType_Standalone, {}), nullptr);

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
                                juce::AudioProcessor::wrapperType_Undefined })
        EXPECT_EQ (JackTransportClock::createFor (wrapper, {}), nullptr);
}

TEST_F (JackTransportOnAServer, StoppedTransportReadsTheMastersBarBeatAndTempoWhereItIsLocated)
{
    struct Case
    {
        double seconds;
        double bpm;
        float beatsPerBar;
        double ppq, barStart;
    };

    // For example, 5 s at 90 BPM is 7.5 beats; in bars of three, two whole bars have passed, so
    // the bar starts at 6.
    const Case cases[] = {
        { 0.0, 120.0, 4.0f, 0.0, 0.0 },
        { 1.625, 120.0, 4.0f, 3.25, 0.0 },
        { 2.0, 120.0, 4.0f, 4.0, 4.0 },
        { 10.25, 120.0, 4.0f, 20.5, 20.0 },
        { 4.0, 90.0, 3.0f, 6.0, 6.0 },
        { 5.0, 90.0, 3.0f, 7.5, 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.bpm << " BPM");
        // Must come before the locate, since a new tempo applies from the next relocation.
        master->setTempo (c.bpm, c.beatsPerBar, 4.0f);
        ASSERT_TRUE (master->locateAndWait ((jack_nframes_t) (c.seconds * rate)));
        // locateAndWait compares only the frame; 20 ms gives the bar, beat and tick more than
        // three periods to follow.
        std::this_thread::sleep_for (20ms);

        PlayPosition position;
        readAtKnownFrame (position);
        EXPECT_FALSE (position.playing);
        EXPECT_DOUBLE_EQ (position.bpm, c.bpm);
        ASSERT_TRUE (position.hasPpq);
        EXPECT_NEAR (position.ppq, c.ppq, quarterTolerance);
        EXPECT_DOUBLE_EQ (position.barStartPpq, c.barStart);
        EXPECT_EQ (position.timeSigNumerator, (int) c.beatsPerBar);
        EXPECT_EQ (position.timeSigDenominator, 4);
    }
}

TEST_F (JackTransportOnAServer, RollingTransportMovesTheReadPositionWithItsFrames)
{
    ASSERT_TRUE (master->locateAndWait (0));
    ASSERT_TRUE (master->rollAndWait (true));

    // Below any position from the song start, so the first pass of the growth check holds even at
    // 0.
    double lastPpq = -1.0;

    for (int i = 0; i < 5; ++i)
    {
        std::this_thread::sleep_for (60ms);
        PlayPosition position;
        const auto frame = readAtKnownFrame (position);
        // Derived from the frame actually read, not from the time slept, so a slow machine does
        // not upset the comparison.
        const auto expected = (double) frame / rate * 2.0;

        EXPECT_TRUE (position.playing);
        EXPECT_DOUBLE_EQ (position.bpm, 120.0);
        ASSERT_TRUE (position.hasPpq);
        EXPECT_NEAR (position.ppq, expected, quarterTolerance);
        EXPECT_DOUBLE_EQ (position.barStartPpq, std::floor (expected / 4.0) * 4.0);
        EXPECT_GT (position.ppq, lastPpq);
        lastPpq = position.ppq;
    }

    ASSERT_TRUE (master->rollAndWait (false));
    std::this_thread::sleep_for (20ms);
    PlayPosition stopped, later;
    readAtKnownFrame (stopped);
    std::this_thread::sleep_for (50ms);
    readAtKnownFrame (later);
    EXPECT_FALSE (stopped.playing);
    EXPECT_DOUBLE_EQ (later.ppq, stopped.ppq);
}

TEST_F (JackTransportOnAServer, WithoutATimebaseMasterTheTransportsFramesCountAtTheOwnTempo)
{
    // The released master rejoins as a plain client, which can fail, hence the check before it is
    // used to steer.
    master->release();
    ASSERT_TRUE (master->isOpen());
    ASSERT_TRUE (master->locateAndWait (96000));
    ASSERT_TRUE (master->rollAndWait (true));
    std::this_thread::sleep_for (20ms);

    PlayPosition position;
    auto frame = readAtKnownFrame (position);
    EXPECT_TRUE (position.playing);
    EXPECT_EQ (position.bpm, 0.0);
    ASSERT_TRUE (position.hasPpq);
    // The fixture's 100 BPM applies: frame 96000 is 2 s, or about 3.33 quarters. No tick rounding
    // is involved, so the tolerance is far below a tick.
    EXPECT_NEAR (position.ppq, (double) frame / rate * 100.0 / 60.0, 1.0e-9);

    ASSERT_TRUE (master->rollAndWait (false));
    // Stored while the clock is connected: the next read must already use it, so 2 s would now
    // count as 5 quarters.
    ownBpm = 150.0;
    frame = readAtKnownFrame (position);
    EXPECT_FALSE (position.playing);
    EXPECT_NEAR (position.ppq, (double) frame / rate * 150.0 / 60.0, 1.0e-9);
}

TEST_F (JackTransportOnAServer, ReadingAllocatesNothing)
{
    ASSERT_TRUE (master->rollAndWait (true));
    PlayPosition position;
    // One read before counting starts, so that only repeated reads are measured.
    clock->read (position);

    testing_support::ScopedAllocationCounter allocations;

    for (int i = 0; i < 1000; ++i)
        clock->read (position);

    EXPECT_EQ (allocations.getCount(), 0u);
}

TEST_F (JackTransportOnAServer, AServerThatGoesAwayEndsTheClock)
{
    PlayPosition position;
    EXPECT_TRUE (clock->read (position));

    // Closes the master in good order first, leaving the clock as the fixture's only client when
    // the server stops.
    master.reset();
    server->stop();

    // The clock learns of the loss at some later moment, so this polls for up to 500 x 10 ms = 5 s
    // and ends as soon as it notices.
    for (int i = 0; i < 500 && clock->isConnected(); ++i)
        std::this_thread::sleep_for (10ms);

    EXPECT_FALSE (clock->isConnected());
    EXPECT_FALSE (clock->read (position));
}
} // namespace
