#include "jack/JackServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support
{
namespace
{
    using namespace std::chrono_literals;

    std::string findProgram (const char* program)
    {
        const auto* path = std::getenv ("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        folders += ":/usr/bin:/usr/sbin";

        for (size_t start = 0; start <= folders.size();)
        {
            const auto end = folders.find (':', start);
            const auto folder = folders.substr (start, end == std::string::npos ? std::string::npos : end - start);
            const auto candidate = folder + "/" + program;

            if (! folder.empty() && access (candidate.c_str(), X_OK) == 0)
                return candidate;

            if (end == std::string::npos)
                break;

            start = end + 1;
        }

        return {};
    }

    /** Waits until cond holds, checking every few milliseconds; false after the timeout. */
    template <typename Condition>
    bool waitFor (Condition&& cond, std::chrono::milliseconds timeout = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! cond())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (5ms);
        }

        return true;
    }

    /** ": " and the last line jackd wrote to the file, or nothing. */
    std::string lastLineOf (int file)
    {
        std::string text;
        char chunk[512];

        if (file >= 0 && lseek (file, 0, SEEK_SET) == 0)
            for (auto got = read (file, chunk, sizeof (chunk)); got > 0; got = read (file, chunk, sizeof (chunk)))
                text.append (chunk, (size_t) got);

        while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();

        const auto lineStart = text.rfind ('\n');
        const auto line = lineStart == std::string::npos ? text : text.substr (lineStart + 1);
        return line.empty() ? std::string() : ": " + line;
    }

    bool serverAnswers()
    {
        jack_status_t status {};

        if (auto* probe = jack_client_open ("vexatone-test-probe", JackNoStartServer, &status))
        {
            jack_client_close (probe);
            return true;
        }

        return false;
    }
} // namespace

JackServer::JackServer()
{
    const auto jackd = findProgram ("jackd");

    if (jackd.empty())
    {
        problem = "jackd is not installed (Debian package jackd2; scripts/setup.sh installs it)";
        return;
    }

    // The probes below fail until the server is up; libjack would print each failure.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});

    // JACK keeps one table of eight servers for the whole machine, and a server that died
    // without stopping (killed, or ended with the session around it) keeps its entry until a
    // server of the same name starts: so the names come from a small fixed set, and one that
    // another run's server holds is passed over.
    for (int slot = 0; slot < numNames && name.empty(); ++slot)
    {
        const auto candidate = "vexatone-test-" + std::to_string (slot);
        setenv ("JACK_DEFAULT_SERVER", candidate.c_str(), 1);

        if (! serverAnswers())
            name = candidate;
    }

    if (name.empty())
    {
        problem = "JACK servers already run under every name the tests use (vexatone-test-0 to "
                  + std::to_string (numNames - 1) + ")";
        return;
    }

    char logName[] = "/tmp/vexatone-jackd-XXXXXX";
    const auto log = mkstemp (logName);
    pid = fork();

    if (pid == 0)
    {
        const auto devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, STDIN_FILENO);
        dup2 (log >= 0 ? log : devNull, STDOUT_FILENO);
        dup2 (log >= 0 ? log : devNull, STDERR_FILENO);
        const auto rate = std::to_string (sampleRate);
        const auto period = std::to_string (periodFrames);
        execl (jackd.c_str(), "jackd", "-n", name.c_str(), "-d", "dummy", "-r", rate.c_str(), "-p", period.c_str(),
               static_cast<char*> (nullptr));
        _exit (127);
    }

    if (pid < 0)
    {
        problem = "could not start jackd";
        return;
    }

    const auto started = waitFor ([this]
                                  {
                                      int status = 0;
                                      if (waitpid (pid, &status, WNOHANG) == pid)
                                      {
                                          pid = -1;
                                          return true;
                                      }
                                      return serverAnswers(); },
                                  10000ms);

    if (pid < 0 || ! started)
    {
        problem = "jackd -d dummy did not start here" + lastLineOf (log);
        stop();
    }

    if (log >= 0)
    {
        close (log);
        unlink (logName);
    }
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);

    if (! waitFor ([this]
                   {
                       int status = 0;
                       return waitpid (pid, &status, WNOHANG) == pid; }))
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    pid = -1;
}

TimebaseMaster::TimebaseMaster()
{
    jack_status_t status {};
    client = jack_client_open ("vexatone-test-master", JackNoStartServer, &status);

    if (client == nullptr)
        return;

    if (jack_set_timebase_callback (client, 0, timebase, this) != 0 || jack_activate (client) != 0)
        closeClient();
}

TimebaseMaster::~TimebaseMaster()
{
    closeClient();
}

void TimebaseMaster::closeClient()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
        client = nullptr;
    }
}

void TimebaseMaster::setTempo (double beatsPerMinute, float beatsPerBar, float beatType) noexcept
{
    bpm.store (beatsPerMinute);
    barBeats.store (beatsPerBar);
    noteValue.store (beatType);
}

void TimebaseMaster::release()
{
    // The master goes, and a plain client that only steers the transport takes its place: with
    // jack_release_timebase, this JACK's client thread read freed memory at the end of the
    // process (seen under AddressSanitizer in most runs of a test alone).
    closeClient();
    jack_status_t status {};
    client = jack_client_open ("vexatone-test-steer", JackNoStartServer, &status);
}

bool TimebaseMaster::locateAndWait (jack_nframes_t frame)
{
    // Asked again every half second, five seconds in all: once, in a parallel ctest, a locate
    // asked soon after another never arrived within five seconds, and the transport stayed where
    // the first had put it.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (jack_transport_locate (client, frame) != 0)
            return false;

        if (waitFor ([this, frame]
                     {
                         jack_position_t position {};
                         jack_transport_query (client, &position);
                         return position.frame == frame; },
                     500ms))
            return true;
    }

    return false;
}

bool TimebaseMaster::rollAndWait (bool shouldRoll)
{
    if (shouldRoll)
        jack_transport_start (client);
    else
        jack_transport_stop (client);

    return waitFor ([this, shouldRoll]
                    { return (jack_transport_query (client, nullptr) == JackTransportRolling) == shouldRoll; });
}

void TimebaseMaster::timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* arg)
{
    auto& master = *static_cast<TimebaseMaster*> (arg);
    const auto beatsPerMinute = master.bpm.load();
    const auto beatsPerBar = master.barBeats.load();
    constexpr auto ticksPerBeat = 1920.0;

    // JACK can ask before the position carries its rate (0, seen under UBSan as a NaN bar): the
    // server's own rate stands in.
    const auto frameRate = position->frame_rate > 0 ? position->frame_rate : jack_get_sample_rate (master.client);

    // Every cycle from the frame, so a relocation and rolling give the same answer.
    const auto beats = (double) position->frame / (double) std::max<jack_nframes_t> (1, frameRate) / 60.0 * beatsPerMinute;
    const auto wholeBeats = std::floor (beats);
    const auto bars = std::floor (wholeBeats / (double) beatsPerBar);

    position->valid = JackPositionBBT;
    position->beats_per_bar = beatsPerBar;
    position->beat_type = master.noteValue.load();
    position->ticks_per_beat = ticksPerBeat;
    position->beats_per_minute = beatsPerMinute;
    position->bar = (int32_t) bars + 1;
    position->beat = (int32_t) (wholeBeats - bars * (double) beatsPerBar) + 1;
    position->tick = (int32_t) ((beats - wholeBeats) * ticksPerBeat);
    position->bar_start_tick = bars * (double) beatsPerBar * ticksPerBeat;
}
} // namespace testing_support
