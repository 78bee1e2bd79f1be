/*
 * Measures what one KorvaxProcessor costs in time and memory by constructing, preparing and
 * destroying it again and again. The first instance is kept apart for its construction time and
 * the growth in resident memory; the loop then collects samples whose medians fill the rest of the
 * table. Each cost is the difference between a reading before a step and one after it, so moving a
 * reading changes which step is charged.
 */
#include "bench/InstanceBenchmark.h"

#include "engine/KorvaxProcessor.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <unistd.h>

namespace
{
/** Bytes the C heap has handed out, small blocks and mapped ones alike. */
double heapBytes()
{
    // Large allocations may be mapped on their own and are then counted in hblkhd rather than
    // uordblks, so the sum is needed to see them all.
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

double residentBytes()
{
    // Stays 0 if the file cannot be opened or read, and the function then returns 0.
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        // The first two fields are the total and the resident size, both in pages; with 4096-byte
        // pages, 2560 resident pages make 10 MiB.
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. For 20 values it returns index 10,
// the upper of the two middle ones, without averaging; an empty list gives 0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

juce::String mebibytes (double bytes)
{
    return TextTable::number (bytes / (1024.0 * 1024.0), 2) + " MiB";
}
} // namespace

TextTable InstanceBenchmark::run (int instances)
{
    // The first instance also pays for what JUCE sets up once per process, and for pages the
    // process has never touched: later ones reuse the freed memory.
    const auto residentBefore = residentBytes();
    auto start = std::chrono::steady_clock::now();
    auto first = std::make_unique<KorvaxProcessor>();
    const auto firstConstructMs = millisecondsSince (start);
    first->setPlayConfigDetails (2, 2, 48000.0, 256);
    first->prepareToPlay (48000.0, 256);
    // Read while the first instance is still alive, since freeing it may hand pages back to the
    // system and hide the growth.
    const auto residentGrowth = residentBytes() - residentBefore;
    first.reset();

    std::vector<double> constructMs, prepareMs, destroyMs, heapDeltas, prepareHeapDeltas;

    for (int i = 0; i < instances; ++i)
    {
        const auto heapBefore = heapBytes();

        start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<KorvaxProcessor>();
        constructMs.push_back (millisecondsSince (start));
        heapDeltas.push_back (heapBytes() - heapBefore);

        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        // A second reading, so that what the constructor allocated is not charged to
        // prepareToPlay.
        const auto heapBeforePrepare = heapBytes();
        start = std::chrono::steady_clock::now();
        processor->prepareToPlay (48000.0, 256);
        prepareMs.push_back (millisecondsSince (start));
        prepareHeapDeltas.push_back (heapBytes() - heapBeforePrepare);

        // The clock restarts so that the heap reading above is not part of the destroy time.
        start = std::chrono::steady_clock::now();
        processor.reset();
        destroyMs.push_back (millisecondsSince (start));
    }

    TextTable table ("One processor instance (median of " + juce::String (instances) + ")", { "measure", "value" });
    table.addRow ({ "sizeof (KorvaxProcessor)", mebibytes ((double) sizeof (KorvaxProcessor)) + " (" + juce::String ((juce::int64) sizeof (KorvaxProcessor)) + " bytes)" });
    table.addRow ({ "heap growth by construction (object included)", mebibytes (median (heapDeltas)) });
    // In bytes, since a growth under about 5 KiB would show as 0.00 MiB.
    table.addRow ({ "heap growth by prepareToPlay", TextTable::number (median (prepareHeapDeltas), 0) + " bytes" });
    table.addRow ({ "resident growth, first instance constructed and prepared", mebibytes (residentGrowth) });
    table.addRow ({ "construct (first in the process)", TextTable::number (firstConstructMs, 3) + " ms" });
    table.addRow ({ "construct", TextTable::number (median (constructMs), 3) + " ms" });
    table.addRow ({ "prepareToPlay at 48 kHz", TextTable::number (median (prepareMs), 3) + " ms" });
    table.addRow ({ "destroy", TextTable::number (median (destroyMs), 3) + " ms" });
    return table;
}
