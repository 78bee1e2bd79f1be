// vexatone-bench: the processor's cost per stage, its block-time distribution, the cost of an
// instance and how fast a stuck assistant request stops, printed as tables.
//   vexatone-bench [stages] [blocks] [instance] [assistant] [--quick] [--no-realtime-priority] [--setup N]
//                  [--level baseline|avx|avx512]...
// --setup N runs only the N-th stage configuration (0 = defaults), e.g. under perf. --level
// (repeatable) picks the instruction-set builds the stages run in, each one that runs here by
// default; the blocks and instance sections use the widest.

#include "bench/AssistantStopBenchmark.h"
#include "bench/BlockTimingBenchmark.h"
#include "bench/InstanceBenchmark.h"
#include "bench/StageBenchmark.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    juce::StringArray sections;
    auto quick = false;
    auto realtimePriority = true;
    auto onlySetup = -1;
    std::vector<CpuFeatures::Level> levels;
    const auto best = CpuFeatures::best();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--quick")
            quick = true;
        else if (argument == "--no-realtime-priority")
            realtimePriority = false;
        else if (argument == "--setup" && i + 1 < argc)
            onlySetup = juce::String (argv[++i]).getIntValue();
        else if (argument == "--level" && i + 1 < argc)
        {
            const juce::String name (argv[++i]);
            auto known = false;

            for (const auto level : { CpuFeatures::Level::anyX64, CpuFeatures::Level::avx, CpuFeatures::Level::avx512 })
            {
                if (name != StageBenchmark::nameOf (level))
                    continue;

                known = true;

                if (level > best)
                {
                    std::fprintf (stderr, "vexatone-bench: this processor does not run the %s build (the widest here is %s)\n",
                                  name.toRawUTF8(), StageBenchmark::nameOf (best).toRawUTF8());
                    return 2;
                }

                levels.push_back (level);
            }

            if (! known)
            {
                std::fprintf (stderr, "vexatone-bench: unknown level %s (baseline, avx or avx512)\n", name.toRawUTF8());
                return 2;
            }
        }
        else if (argument == "stages" || argument == "blocks" || argument == "instance" || argument == "assistant")
            sections.add (argument);
        else
        {
            std::fprintf (stderr, "usage: vexatone-bench [stages] [blocks] [instance] [assistant] [--quick] [--no-realtime-priority] [--setup N] "
                                  "[--level baseline|avx|avx512]...\n");
            return 2;
        }
    }

    if (levels.empty())
        for (auto level = CpuFeatures::Level::anyX64; level <= best; level = (CpuFeatures::Level) ((int) level + 1))
            levels.push_back (level);

    if (sections.isEmpty())
        sections = { "stages", "blocks", "instance", "assistant" };

    // The processor's timers need a message manager, as in a host.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    auto print = [] (const TextTable& table)
    {
        std::fputs (table.toString().toRawUTF8(), stdout);
        std::fflush (stdout);
    };

    // First, while the process has touched little memory, so the resident growth is the instance's.
    if (sections.contains ("instance"))
        print (InstanceBenchmark::run (quick ? 5 : 20));

    if (sections.contains ("stages"))
        for (const auto& results : StageBenchmark::measure (quick ? 1.0 : 10.0, quick ? 3 : 7, levels, onlySetup))
            print (StageBenchmark::makeTable (results));

    if (sections.contains ("blocks"))
        print (BlockTimingBenchmark::run (quick ? 10.0 : 120.0, 4.0, realtimePriority));

    if (sections.contains ("assistant"))
        print (AssistantStopBenchmark::run (quick ? 2 : 5));

    return 0;
}
