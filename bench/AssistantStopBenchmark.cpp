/*
 * Lets a KorvaxProcessor ask its assistant something of a local peer that keeps the request from
 * finishing, then times how long destroying the processor takes in the middle of it. A peer's
 * prepare step puts its address in the settings and, where the loopback server is used, switches
 * that server's behaviour, so it has to run before the settings reach the processor and the
 * question is asked. The thread count taken at the start of a round is the baseline both for what
 * the destroy leaves running and for the pause before the next round.
 */
#include "bench/AssistantStopBenchmark.h"

#include "common/ClosedPort.h"
#include "common/LoopbackServer.h"
#include "common/SilentListener.h"
#include "engine/KorvaxProcessor.h"
#include "services/AssistantSettings.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
/** Threads of this process right now. */
int countThreads()
{
    // Linux keeps one directory per thread here, so the number of subdirectories is the thread
    // count, the calling thread included.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

struct Peer
{
    const char* name;
    /** Points the settings at the peer; returns how long to let the request run before the destroy. */
    std::function<int (AssistantSettings&)> prepare;
};
} // namespace

TextTable AssistantStopBenchmark::run (int rounds)
{
    // Declared before the peers, whose lambdas capture both by reference. One server plays three
    // of the four peers, so its behaviour is set again in every round.
    LoopbackServer server;
    SilentListener neverAccepts;

    const std::vector<Peer> peers {
        { "never accepts (full backlog)", [&] (AssistantSettings& s)
          { s.ollamaAddress = neverAccepts.getAddress(); return 300; } },
        { "accepts, never answers", [&] (AssistantSettings& s)
          { server.setNeverAnswer(); s.ollamaAddress = server.getAddress(); return 300; } },
        { "trickles one byte a second", [&] (AssistantSettings& s)
          { server.setTrickle (1, 1000); s.ollamaAddress = server.getAddress(); return 1500; } },
        { "answers half, then hangs", [&] (AssistantSettings& s)
          { server.setAnswerThenHang(); s.ollamaAddress = server.getAddress(); return 300; } },
    };

    {
        // Threads JUCE starts once per process (its timer thread) must not count as left over.
        auto warmUp = std::make_unique<KorvaxProcessor>();
        AssistantSettings settings;
        const ClosedPort closedPort;
        settings.ollamaAddress = closedPort.getAddress();
        warmUp->setAssistantSettings (settings);
        // A request is made too, so that threads started on first use already exist when the first
        // round counts.
        warmUp->askAssistant ("anything", [] (const juce::String&) {});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    TextTable table ("Assistant request stopped by destroying the processor (" + juce::String (rounds) + " rounds a peer)",
                     { "peer", "destroy median", "destroy max", "threads left" });

    for (const auto& peer : peers)
    {
        std::vector<double> destroyMs;
        int threadsLeft = 0;

        for (int round = 0; round < rounds; ++round)
        {
            const auto threadsBefore = countThreads();
            auto processor = std::make_unique<KorvaxProcessor>();

            // Limits far beyond the run: only stopping can end these requests.
            AssistantSettings settings;
            settings.connectionTimeoutMs = 600000;
            settings.totalTimeoutMs = 600000;
            // prepare changes only the address, so the long timeouts set above stay in force.
            const auto runMs = peer.prepare (settings);
            processor->setAssistantSettings (settings);
            processor->askAssistant ("anything", [] (const juce::String&) {});
            // The trickling peer gets 1500 ms, long enough for its one-second interval to pass
            // once; the others get 300 ms.
            std::this_thread::sleep_for (std::chrono::milliseconds (runMs));

            const auto start = std::chrono::steady_clock::now();
            processor.reset();
            destroyMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            // Counted at once, before the wait below, and kept as the largest over the rounds:
            // differences of 0, 2 and 1 report 2.
            threadsLeft = std::max (threadsLeft, countThreads() - threadsBefore);

            // A thread left behind by an earlier round must not count against the next one.
            for (int wait = 0; wait < 400 && countThreads() > threadsBefore; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        std::sort (destroyMs.begin(), destroyMs.end());
        // Needs at least one round. With 5 rounds the median is index 2, the middle one; with 2
        // rounds it is index 1, so median and maximum are the same value.
        table.addRow ({ peer.name, TextTable::number (destroyMs[destroyMs.size() / 2], 1) + " ms",
                        TextTable::number (destroyMs.back(), 1) + " ms", juce::String (threadsLeft) });
    }

    table.addNote ("threads left: the most threads still running right after the destroy, against before the processor was made");
    return table;
}
