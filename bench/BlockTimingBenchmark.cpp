#include "bench/BlockTimingBenchmark.h"

#include "common/Scenarios.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

using namespace vexatone;

namespace
{
struct Distribution
{
    std::vector<double> micros;

    double at (double fraction) const
    {
        if (micros.empty())
            return 0.0;

        return micros[std::min (micros.size() - 1, (size_t) (fraction * (double) micros.size()))];
    }
};

/** A fixed piece of arithmetic with no memory traffic: its timing spread is the machine's own
    (interrupts, the other virtual CPU, frequency changes), whatever the processor does. */
volatile float referenceSink = 1.0f;

void referenceWork (int iterations)
{
    auto x = (float) referenceSink;

    for (int i = 0; i < iterations; ++i)
        x = x * 0.999999f + 0.5f;

    referenceSink = x;
}

/** SCHED_FIFO for the calling thread while alive, if the system allows it. */
class ScopedRealtimePriority
{
public:
    explicit ScopedRealtimePriority (bool wanted)
    {
        if (! wanted)
            return;

        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        sched_param param {};
        param.sched_priority = 70;
        granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }

    ~ScopedRealtimePriority()
    {
        if (granted)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    }

    bool granted = false;

private:
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
};
} // namespace

TextTable BlockTimingBenchmark::run (double seconds, double notesPerSecond, bool realtimePriority)
{
    testing_support::ProcessorRig rig (sampleRate, blockSize);
    rig.loopInput (testing_support::ProcessorRig::makeTonesAndNoise (sampleRate));
    testing_support::engageEveryStage (rig);

    // The worst case has the editor open: its analyser makes the audio thread work out a spectrum
    // frame every 1024 samples.
    rig.processor->addSpectrumReader();

    // Triggered rather than held: every note starts an event that captures a new slice, and at
    // rate 1 Hz the slice is the longest the engine keeps.
    rig.automate (Slot::rate, 1.0f);

    // One block of input and processing, as the host's callback runs it.
    auto processBlock = [&rig] (const juce::MidiBuffer& midi)
    {
        rig.fillNextInput();
        rig.process (midi);
    };

    juce::MidiBuffer noteMidi, noMidi;
    noteMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    const auto blocksBetweenNotes = std::max (1, (int) (sampleRate / notesPerSecond) / blockSize);
    const auto numBlocks = (int) (seconds * sampleRate) / blockSize;
    const auto periodMicros = 1.0e6 * blockSize / sampleRate;

    for (int b = 0; b < (int) (2.0 * sampleRate) / blockSize; ++b)
        processBlock (b % blocksBetweenNotes == 0 ? noteMidi : noMidi);

    Distribution all, noteBlocks, fftBlocks, otherBlocks, reference;
    all.micros.reserve ((size_t) numBlocks);
    otherBlocks.micros.reserve ((size_t) numBlocks);
    reference.micros.reserve ((size_t) numBlocks);

    // The reference work is sized to take about as long as an ordinary block.
    auto referenceIterations = 1000;
    {
        Distribution blocks, trial;

        for (int b = 0; b < 200; ++b)
        {
            auto start = std::chrono::steady_clock::now();
            processBlock (noMidi);
            blocks.micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
            start = std::chrono::steady_clock::now();
            referenceWork (referenceIterations);
            trial.micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        }

        std::sort (blocks.micros.begin(), blocks.micros.end());
        std::sort (trial.micros.begin(), trial.micros.end());
        referenceIterations = std::max (1, (int) (referenceIterations * blocks.at (0.5) / std::max (0.001, trial.at (0.5))));
    }

    bool granted = false;

    {
        const ScopedRealtimePriority priority (realtimePriority);
        granted = priority.granted;

        // Blocks arrive on a clock, as an audio callback's do, and the thread sleeps in between:
        // back-to-back blocks at real-time priority would run into the kernel's real-time
        // throttling (a pause of 50 ms a second) and measure it rather than the processor.
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double, std::micro> (periodMicros / pacingSpeedUp));
        auto nextBlock = std::chrono::steady_clock::now();

        for (int b = 0; b < numBlocks; ++b)
        {
            nextBlock += interval;
            std::this_thread::sleep_until (nextBlock);

            const auto hasNote = b % blocksBetweenNotes == 0;
            // The spectrum frame is computed on the sample that fills the 1024-sample FIFO.
            const auto hasFft = (rig.getPosition() % 1024) + blockSize >= 1024;

            const auto start = std::chrono::steady_clock::now();
            processBlock (hasNote ? noteMidi : noMidi);
            const auto micros = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();

            all.micros.push_back (micros);
            (hasNote ? noteBlocks : hasFft ? fftBlocks
                                           : otherBlocks)
                .micros.push_back (micros);

            // Interleaved, so the reference sees the same moments of the machine as the blocks.
            const auto referenceStart = std::chrono::steady_clock::now();
            referenceWork (referenceIterations);
            reference.micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - referenceStart).count());

            // Late (a slow block, a preemption): the next one starts now rather than in a burst.
            nextBlock = std::max (nextBlock, std::chrono::steady_clock::now() - interval);
        }
    }

    TextTable table ("Block time at 48 kHz, 64-sample blocks (period " + TextTable::number (periodMicros, 1) + " us), full chain, "
                         + TextTable::number (seconds, 0) + " s with " + TextTable::number (notesPerSecond, 0) + " stutter notes a second, blocks "
                         + TextTable::number (pacingSpeedUp, 0) + "x as often as in real time",
                     { "blocks", "count", "median us", "p99 us", "p99.9 us", "p99.99 us", "max us", "max % of period" });

    auto addRow = [&] (const char* name, Distribution& d)
    {
        std::sort (d.micros.begin(), d.micros.end());
        table.addRow ({ name, juce::String ((int) d.micros.size()), TextTable::number (d.at (0.5), 2), TextTable::number (d.at (0.99), 2),
                        TextTable::number (d.at (0.999), 2), TextTable::number (d.at (0.9999), 2),
                        TextTable::number (d.micros.empty() ? 0.0 : d.micros.back(), 2),
                        TextTable::number (d.micros.empty() ? 0.0 : 100.0 * d.micros.back() / periodMicros, 2) });
    };

    addRow ("all", all);
    addRow ("with a note (slice capture)", noteBlocks);
    addRow ("with a spectrum frame", fftBlocks);
    addRow ("others", otherBlocks);
    addRow ("reference: fixed arithmetic, no memory", reference);

    const auto worstFraction = all.micros.back() / periodMicros;
    const auto tailRatio = all.at (0.999) / all.at (0.5);
    table.addNote ("worst case " + TextTable::number (100.0 * worstFraction, 2) + "% of the period (target under 10%): "
                   + (worstFraction < 0.1 ? "met" : "MISSED") + "; 99.99th percentile "
                   + TextTable::number (100.0 * all.at (0.9999) / periodMicros, 2) + "%");
    table.addNote ("99.9th percentile " + TextTable::number (tailRatio, 2) + "x the median (target under 3x): "
                   + (tailRatio < 3.0 ? "met" : "MISSED"));
    table.addNote ("the reference's 99.9th percentile is " + TextTable::number (reference.at (0.999) / reference.at (0.5), 2)
                   + "x its median and its maximum " + TextTable::number (reference.micros.back() / reference.at (0.5), 1)
                   + "x: the part of the spread that is the machine's, not the processor's");
    table.addNote (juce::String ("scheduling: ") + (granted ? "SCHED_FIFO" : realtimePriority ? "normal (SCHED_FIFO refused)"
                                                                                              : "normal"));
    return table;
}
