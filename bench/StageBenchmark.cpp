/*
 * Times a set of processor configurations at one or more instruction-set levels and lays the
 * figures out as a table. measure() builds and warms up one rig for each pairing of level and
 * configuration, then goes round all rigs once per repetition, so each rig's timings are spread
 * over the whole run. It reduces them to a median and a best value, grouped by level. makeTable()
 * takes one such group and relies on its order: defaults first, full chain last.
 */
#include "bench/StageBenchmark.h"

#include "common/Scenarios.h"

#include <algorithm>
#include <ctime>

namespace
{
/** CPU time of the calling thread: what the work costs, whatever else the machine runs. */
double threadCpuNanoseconds()
{
    timespec t {};
    // Only the difference of two readings on the same thread has a meaning, and work done on other
    // threads is not in it.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}
} // namespace

std::vector<StageBenchmark::LevelResults> StageBenchmark::measure (double secondsPerRepetition, int repetitions,
                                                                   const std::vector<CpuFeatures::Level>& levels, int onlySetup)
{
    auto setups = testing_support::stageScenarios();

    // An index outside the list, such as the default -1, keeps every configuration; a valid one
    // leaves a list of one, which makeTable() shows without notes.
    if (juce::isPositiveAndBelow (onlySetup, (int) setups.size()))
        setups = { setups[(size_t) onlySetup] };

    // A processor for every level and configuration, level-major.
    std::vector<std::unique_ptr<testing_support::ProcessorRig>> rigs;
    // One list of timings per rig, in the order the rigs are made: with 5 configurations, level 1
    // and configuration 3 meet at index 1 * 5 + 3 = 8.
    std::vector<std::vector<double>> nsPerFrame (levels.size() * setups.size());
    const auto signal = testing_support::ProcessorRig::makeTonesAndNoise (sampleRate);

    // One block of input and processing, as the host's callback runs it.
    auto processBlock = [] (testing_support::ProcessorRig& rig)
    {
        // This runs inside the timed loop too, so each figure includes the cost of supplying the
        // input.
        rig.fillNextInput();
        rig.process();
    };

    for (const auto level : levels)
    {
        for (const auto& setup : setups)
        {
            testing_support::ProcessorRig::Options options;
            options.sampleRate = sampleRate;
            options.blockSize = blockSize;
            options.level = level;
            rigs.push_back (std::make_unique<testing_support::ProcessorRig> (options));
            rigs.back()->loopInput (signal);
            setup.apply (*rigs.back());

            // Half a second of warm-up: events started, delay lines and caches filled.
            for (int b = 0; b < (int) (0.5 * sampleRate) / blockSize; ++b)
                processBlock (*rigs.back());
        }
    }

    // Whole blocks, and at least one: 1 second gives 48000 / 256 = 187 blocks, 0.001 seconds still
    // gives 1.
    const auto blocksPerRepetition = std::max (1, (int) (secondsPerRepetition * sampleRate) / blockSize);

    for (int r = 0; r < repetitions; ++r)
    {
        for (size_t s = 0; s < rigs.size(); ++s)
        {
            auto& rig = *rigs[s];
            const auto start = threadCpuNanoseconds();

            for (int b = 0; b < blocksPerRepetition; ++b)
                processBlock (rig);

            const auto elapsed = threadCpuNanoseconds() - start;
            nsPerFrame[s].push_back (elapsed / ((double) blocksPerRepetition * blockSize));
        }
    }

    std::vector<LevelResults> byLevel;

    for (size_t l = 0; l < levels.size(); ++l)
    {
        std::vector<Result> results;

        for (size_t s = 0; s < setups.size(); ++s)
        {
            auto& v = nsPerFrame[l * setups.size() + s];
            // Sorting puts the fastest repetition in front and the median at size / 2: index 2 of
            // 5, and also of 4, the upper of the middle pair. Both need at least one repetition.
            std::sort (v.begin(), v.end());
            results.push_back ({ setups[s].name, v[v.size() / 2], v.front() });
        }

        byLevel.push_back ({ levels[l], std::move (results) });
    }

    return byLevel;
}

juce::String StageBenchmark::nameOf (CpuFeatures::Level level)
{
    switch (level)
    {
        case CpuFeatures::Level::anyX64:
            return "baseline";
        case CpuFeatures::Level::avx:
            return "avx";
        case CpuFeatures::Level::avx512:
            break;
    }

    return "avx512";
}

TextTable StageBenchmark::makeTable (const LevelResults& levelResults)
{
    const auto& results = levelResults.results;
    TextTable table ("Stage cost at 48 kHz, 256-sample blocks, stereo, " + nameOf (levelResults.level)
                         + " build (thread CPU time, median of repetitions)",
                     { "configuration", "ns/frame", "best", "x real time", "over defaults" });

    const auto baseline = results.empty() ? 0.0 : results.front().medianNsPerFrame;
    // A frame lasts 1e9 / 48000 = 20833 ns, so about 20.8 ns of work per frame is 1000 times real
    // time.
    auto realTimeFactor = [] (double ns)
    { return 1.0e9 / (ns * sampleRate); };

    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        table.addRow ({ r.name, TextTable::number (r.medianNsPerFrame, 1), TextTable::number (r.bestNsPerFrame, 1),
                        TextTable::number (realTimeFactor (r.medianNsPerFrame), 0),
                        i == 0 ? juce::String ("-") : TextTable::number (r.medianNsPerFrame - baseline, 1) });
    }

    // The notes compare the full chain (last) with the single stages (between defaults and it).
    if (results.size() >= 3)
    {
        const auto& full = results.back();
        table.addNote ("full chain: " + TextTable::number (realTimeFactor (full.medianNsPerFrame), 0)
                       + "x real time (target at least 1000x): " + (realTimeFactor (full.medianNsPerFrame) >= 1000.0 ? "met" : "MISSED"));

        auto costliest = results.begin() + 1;

        // Stops before the last row, so the full chain is not taken for a single stage; on a tie
        // the earlier stage stays.
        for (auto it = results.begin() + 1; it + 1 < results.end(); ++it)
            if (it->medianNsPerFrame > costliest->medianNsPerFrame)
                costliest = it;

        // Both shares are of the full chain: a stage at 12 ns, defaults at 4 and a chain at 40
        // give 30%, and 20% for the 8 ns of its own.
        table.addNote ("costliest single stage: " + costliest->name + ", " + TextTable::number (costliest->medianNsPerFrame, 1)
                       + " ns/frame with the defaults (" + TextTable::number (100.0 * costliest->medianNsPerFrame / full.medianNsPerFrame, 0)
                       + "% of the full chain), " + TextTable::number (costliest->medianNsPerFrame - baseline, 1) + " of its own ("
                       + TextTable::number (100.0 * (costliest->medianNsPerFrame - baseline) / full.medianNsPerFrame, 0) + "%)");
    }

    return table;
}
