#pragma once

#include "engine/CpuFeatures.h"
#include "engine/EightReads.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

/**
    Delay-line pitch shifter with two read heads half a window apart. Each head drifts through
    the line at the pitch ratio and jumps back one window behind the writer when its window ends;
    the two Hann windows sum to one, so the crossfades are seamless.

    A head's position is kept as where it stood at some age plus the ratio times the ages since,
    so any sample's position is one multiplication away; the ratio's change moves that origin.
    A run therefore writes its samples into the line first and then reads each head's whole
    window segment in loops without a carried dependency, as long as no read can meet a sample
    written later in the run (see canWriteAhead); otherwise it goes sample by sample, which
    computes exactly the same values.
*/
class PitchShifter
{
public:
    // Room for the 40 ms window up to 192 kHz (7680 samples), with the line twice the window.
    static constexpr int bufferSize = 16384;
    static constexpr int bufferMask = bufferSize - 1;
    static constexpr int maxWindow = 8192;

    /** The reads run in the build for level, which must run here; each build gives the same
        samples. */
    explicit PitchShifter (CpuFeatures::Level level = CpuFeatures::best());

    /** Window of 40 ms at the rate (256..8192 samples), then reset. */
    void prepare (double sampleRate) noexcept;

    /** Clears the line and puts the heads back to their start positions. */
    void reset() noexcept;

    /** One sample through the shifter at a pitch ratio (held to 0..16). */
    float processSample (float x, float ratio) noexcept
    {
        processRun<1> ({ this }, heads, { &x }, 1, ratio);
        return x;
    }

    /** Both channels of a stereo pair over a run, in place. Shifters prepared and reset
        together have heads that move alike, so the head arithmetic is done once for both. */
    static void processPair (PitchShifter& left, float* leftData, PitchShifter& right, float* rightData,
                             int numSamples, float ratio) noexcept
    {
        if (left.heads == right.heads && left.window == right.window)
        {
            auto h = left.heads;
            processRun<2> ({ &left, &right }, h, { leftData, rightData }, numSamples, ratio);
            left.heads = right.heads = h;
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            leftData[i] = left.processSample (leftData[i], ratio);
            rightData[i] = right.processSample (rightData[i], ratio);
        }
    }

    int getWindow() const noexcept { return window; }

private:
    /** A read head: at age originAge it stood at origin + originFraction, and it moves by the
        ratio per sample of age. */
    struct Head
    {
        int origin = 0;
        float originFraction = 0.0f;
        int originAge = 0;
        int age = 0;

        // Restarted behind the writer, and moved since at no more than one window per window:
        // its reads then lag the writer by 0 to two windows.
        bool trails = false;

        bool operator== (const Head& other) const noexcept
        {
            return origin == other.origin && originFraction == other.originFraction && originAge == other.originAge
                   && age == other.age && trails == other.trails;
        }
    };

    struct Heads
    {
        int writeIndex = 0;
        float ratio = 1.0f; // the ratio the heads' origins move at
        std::array<Head, 2> head;

        bool operator== (const Heads& other) const noexcept
        {
            return writeIndex == other.writeIndex && ratio == other.ratio && head == other.head;
        }
    };

    // The longest stretch worked in one go: the processor's runs fit in one.
    static constexpr int chunkSize = 256;

    /** A run of N shifters whose heads are h (so whose windows are the same too), in place. */
    template <std::size_t N>
    static void processRun (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
                            int numSamples, float ratio) noexcept
    {
        ratio = std::clamp (ratio, 0.0f, 16.0f);
        const auto window = shifters[0]->window;

        if (ratio != h.ratio)
        {
            for (auto& head : h.head)
            {
                moveOrigin (head, h.ratio);
                head.trails = head.trails && ratio <= 2.0f;
            }

            h.ratio = ratio;
        }

        // Faster than twice the writer a head would overtake it; slower ones stay within two
        // windows behind, and the run's own writes start a whole line ahead of that.
        const auto whole = canWriteAhead (h, window, std::min (numSamples, chunkSize)) ? chunkSize : 1;

        for (int done = 0; done < numSamples;)
        {
            const auto count = std::min (numSamples - done, whole);
            std::array<float*, N> chunk;

            for (std::size_t c = 0; c < N; ++c)
                chunk[c] = data[c] + done;

            processChunk<N> (shifters, h, chunk, count);
            done += count;
        }
    }

    static bool canWriteAhead (const Heads& h, int window, int count) noexcept
    {
        return h.head[0].trails && h.head[1].trails && 2 * window + count <= bufferSize;
    }

    /** The samples written first, then each head's reads and gains over its window segments. */
    template <std::size_t N>
    static void processChunk (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
                              int count) noexcept
    {
        const auto& first = *shifters[0];

        for (std::size_t c = 0; c < N; ++c)
            shifters[c]->write (h.writeIndex, data[c], count);

        std::array<std::array<float, chunkSize>, N> out;

        for (auto& o : out)
            std::fill (o.begin(), o.begin() + count, 0.0f);

        for (auto& head : h.head)
        {
            for (int done = 0; done < count;)
            {
                const auto length = std::min (count - done, first.window - head.age);
                std::array<int, chunkSize> index;
                std::array<float, chunkSize> weightAt, weightAfter;

                // Between the two samples around the position: the gain split by the fraction.
                for (int i = 0; i < length; ++i)
                {
                    const auto offset = head.originFraction + (float) (head.age + i - head.originAge) * h.ratio;
                    const auto steps = (int) offset;
                    const auto gain = first.hannTable[(std::size_t) (head.age + i)];
                    index[(std::size_t) i] = (head.origin + steps) & bufferMask;
                    weightAfter[(std::size_t) i] = gain * (offset - (float) steps);
                    weightAt[(std::size_t) i] = gain - weightAfter[(std::size_t) i];
                }

                std::array<const float*, N> lines;
                std::array<float*, N> outs;

                for (std::size_t c = 0; c < N; ++c)
                {
                    lines[c] = shifters[c]->buffer.data();
                    outs[c] = out[c].data() + done;
                }

                cpuBuilds::run<&addReads<N>> (first.readLevel, lines, outs, index.data(), weightAt.data(), weightAfter.data(),
                                              length, first.readLevel != CpuFeatures::Level::anyX64);

                head.age += length;
                done += length;

                // The window ended on the sample just read: back to one window behind that
                // sample's write position.
                if (head.age >= first.window)
                    head = { (h.writeIndex + done - 1 - first.window) & bufferMask, 0.0f, 0, 0, h.ratio <= 2.0f };
            }
        }

        for (std::size_t c = 0; c < N; ++c)
            std::copy (out[c].begin(), out[c].begin() + count, data[c]);

        h.writeIndex = (h.writeIndex + count) & bufferMask;
    }

    /** A window segment's reads, every channel's at once, so the positions are picked out
        once: reads from..to one by one. */
    template <std::size_t N>
    [[gnu::always_inline]] static void addReadsOneByOne (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                         const int* index, const float* weightAt, const float* weightAfter,
                                                         int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            const auto at = (std::size_t) index[i];

            for (std::size_t c = 0; c < N; ++c)
                outs[c][i] += weightAt[i] * lines[c][at] + weightAfter[i] * lines[c][at + 1];
        }
    }

// The eight-wide reads are inlined into each build, so no vector crosses a call.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
    /** The segment's reads; with eightWide, eight at a time where the eight positions and
        their neighbours lie within 16 samples in a row (a head no faster than twice the speed). */
    template <std::size_t N>
    [[gnu::always_inline]] static void addReads (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                 const int* index, const float* weightAt, const float* weightAfter, int length,
                                                 bool eightWide) noexcept
    {
        using namespace eightReads;
        int i = 0;

        for (; eightWide && i + 8 <= length; i += 8)
        {
            const auto first = index[i];

            if (! fit (first, index[i + 7] - first, bufferSize))
            {
                addReadsOneByOne<N> (lines, outs, index, weightAt, weightAfter, i, i + 8);
                continue;
            }

            Ints steps;
            std::memcpy (&steps, index + i, sizeof (steps));
            steps -= first;
            const auto at = load (weightAt + i);
            const auto after = load (weightAfter + i);

            for (std::size_t c = 0; c < N; ++c)
            {
                Floats s0, s1;
                gather (lines[c] + first, steps, s0, s1);
                store (outs[c] + i, load (outs[c] + i) + (at * s0 + after * s1));
            }
        }

        addReadsOneByOne<N> (lines, outs, index, weightAt, weightAfter, i, length);
    }
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

    /** The head's origin brought to its current age, so the ratio can change from here. */
    static void moveOrigin (Head& head, float ratio) noexcept;

    /** count samples into the line from a write position, wrapping, with the guard kept. */
    void write (int writeIndex, const float* samples, int count) noexcept;

    void buildWindowTable() noexcept;

    // One guard sample past the end repeats the first, so a read of two neighbours needs no wrap.
    std::array<float, bufferSize + 1> buffer {};
    Heads heads;

    const CpuFeatures::Level readLevel;
    int window = 1024;

    /** The Hann gain for every whole age of the current window, computed once per prepare. */
    std::array<float, maxWindow> hannTable {};
};
