// vexatone-bench: the processor's cost per stage, its block-time distribution, the cost of an
// instance and how fast a stuck assistant request stops, printed as tables.
//   vexatone-bench [stages] [blocks] [instance] [assistant] [--quick] [--no-realtime-priority] [--setup N]
// --setup N runs only the N-th stage configuration (0 = defaults), e.g. under perf.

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

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--quick")
            quick = true;
        else if (argument == "--no-realtime-priority")
            realtimePriority = false;
        else if (argument == "--setup" && i + 1 < argc)
            onlySetup = juce::String (argv[++i]).getIntValue();
        else if (argument == "stages" || argument == "blocks" || argument == "instance" || argument == "assistant")
            sections.add (argument);
        else
        {
            std::fprintf (stderr, "usage: vexatone-bench [stages] [blocks] [instance] [assistant] [--quick] [--no-realtime-priority] [--setup N]\n");
            return 2;
        }
    }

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
        print (StageBenchmark::makeTable (StageBenchmark::measure (quick ? 1.0 : 10.0, quick ? 3 : 7, onlySetup)));

    if (sections.contains ("blocks"))
        print (BlockTimingBenchmark::run (quick ? 10.0 : 120.0, 4.0, realtimePriority));

    if (sections.contains ("assistant"))
        print (AssistantStopBenchmark::run (quick ? 2 : 5));

    return 0;
}
