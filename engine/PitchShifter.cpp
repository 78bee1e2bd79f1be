/*
 * Shifts pitch by writing the input into a circular line and summing two Hann-weighted, linearly
 * interpolated read heads over it. Samples and stereo runs both end up in processRun, which
 * rebases the heads when the ratio changes and picks a chunk length; processChunk then writes a
 * chunk, reads each head's segments and advances the write position. Write position, ratio and
 * heads form one state that a stereo pair can share for a run, while each channel keeps its own
 * line. The window has to be set before the gain table and the heads' start positions, which
 * derive from it.
 */
#include "engine/PitchShifter.h"

#include "engine/EightReads.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

PitchShifter::PitchShifter (CpuFeatures::Level level) : readLevel (level)
{
    buildWindowTable();
}

void PitchShifter::prepare (double sampleRate) noexcept
{
    window = std::clamp ((int) (sampleRate * 0.04), 256, maxWindow);
    buildWindowTable();
    reset();
}

void PitchShifter::reset() noexcept
{
    buffer.fill (0.0f);
    heads = {};

    // The second head starts half a window into its own; both start level with the writer, not
    // behind it, so their first windows go sample by sample.
    auto& second = heads.head[1];
    second.origin = second.originAge = second.age = window / 2;
}

// Takes the ratio the head has been moving at, so it has to run before a new one is stored. With
// fraction 0.25 and 10 ages at 1.5 the offset is 15.25: the origin moves 15 samples and 0.25 stays
// as the fraction, so the position doesn't jump.
void PitchShifter::moveOrigin (Head& head, float ratio) noexcept
{
    const auto offset = head.originFraction + (float) (head.age - head.originAge) * ratio;
    const auto steps = (int) offset;
    head.origin = (head.origin + steps) & bufferMask;
    head.originFraction = offset - (float) steps;
    head.originAge = head.age;
}

void PitchShifter::write (int writeIndex, const float* samples, int count) noexcept
{
    const auto untilEnd = std::min (count, bufferSize - writeIndex);
    std::copy (samples, samples + untilEnd, buffer.begin() + writeIndex);
    std::copy (samples + untilEnd, samples + count, buffer.begin());

    // The guard goes stale only when sample 0 is rewritten, by a write starting there or one that
    // wraps. From 16300, 256 samples put 84 at the end and 172 at the start, so it is refreshed.
    if (writeIndex == 0 || untilEnd < count)
        buffer[bufferSize] = buffer[0];
}

void PitchShifter::buildWindowTable() noexcept
{
    // Ages are always whole numbers below the window, so a table gives the exact window values.
    for (int a = 0; a < window; ++a)
        hannTable[(size_t) a] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) a / (float) window));
}

template <std::size_t N>
[[gnu::always_inline]] inline void PitchShifter::addReadsOneByOne (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                                   const int* index, const float* weightAt, const float* weightAfter,
                                                                   int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        const auto at = (std::size_t) index[i];

        // Adds instead of assigning, because both heads mix into the same output. An index of
        // 16383 reads its neighbour from the guard sample.
        for (std::size_t c = 0; c < N; ++c)
            outs[c][i] += weightAt[i] * lines[c][at] + weightAfter[i] * lines[c][at + 1];
    }
}

// The eight-wide reads are inlined into each build, so no vector crosses a call.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <std::size_t N>
[[gnu::always_inline]] inline void PitchShifter::addReads (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                           const int* index, const float* weightAt, const float* weightAfter, int length,
                                                           bool eightWide) noexcept
{
    using namespace eightReads;
    int i = 0;

    for (; eightWide && i + 8 <= length; i += 8)
    {
        const auto first = index[i];

        // Positions only rise within a segment except at the line's wrap, so last minus first
        // gives the span of the eight. At ratio 2 that is 14, and with the last neighbour 16
        // samples are touched. A group that doesn't fit is read singly and the loop goes on with
        // the next eight.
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

    // Takes the remainder, such as 4 reads of 20, or the whole segment when eightWide is false.
    addReadsOneByOne<N> (lines, outs, index, weightAt, weightAfter, i, length);
}
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

// count may not exceed chunkSize, the size of the local arrays. The caller also ensures that
// writing the whole chunk first can't disturb its reads.
template <std::size_t N>
void PitchShifter::processChunk (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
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
            // A segment stops at the window's end, so the gain lookup stays in range and a head
            // can restart mid-chunk. With window 1920, age 1900 and count 256, it reads 20
            // samples, restarts, then reads 236.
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

    // Advanced only after both heads are done, since their restart positions are computed from the
    // chunk's starting write position.
    h.writeIndex = (h.writeIndex + count) & bufferMask;
}

template <std::size_t N>
void PitchShifter::processRun (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
                               int numSamples, float ratio) noexcept
{
    // A ratio of at least 0 keeps offsets non-negative, so the casts to int round down and
    // fractions stay within 0 to 1.
    ratio = std::clamp (ratio, 0.0f, 16.0f);
    const auto window = shifters[0]->window;

    if (ratio != h.ratio)
    {
        for (auto& head : h.head)
        {
            moveOrigin (head, h.ratio);
            // Once cleared, trails returns only when the head restarts at a ratio of at most 2.
            // Going from 1 to 3 and back therefore keeps the run sample by sample until both heads
            // have restarted.
            head.trails = head.trails && ratio <= 2.0f;
        }

        h.ratio = ratio;
    }

    // Faster than twice the writer a head would overtake it; slower ones stay within two
    // windows behind, and the run's own writes start a whole line ahead of that.
    const auto whole = canWriteAhead (h, window, std::min (numSamples, chunkSize)) ? chunkSize : 1;

    // The chunk length holds for the whole run: the ratio is fixed by now, and a restart at 2 or
    // below leaves trails set. A run of 600 goes as 256, 256 and 88.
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

float PitchShifter::processSample (float x, float ratio) noexcept
{
    processRun<1> ({ this }, heads, { &x }, 1, ratio);
    return x;
}

void PitchShifter::processPair (PitchShifter& left, float* leftData, PitchShifter& right, float* rightData,
                                int numSamples, float ratio) noexcept
{
    // Equal windows also mean equal gain tables, so the left shifter's table serves both channels.
    // Heads drift apart if one shifter is run alone, and then each has to follow its own.
    if (left.heads == right.heads && left.window == right.window)
    {
        auto h = left.heads;
        processRun<2> ({ &left, &right }, h, { leftData, rightData }, numSamples, ratio);
        // Both get the advanced state back, which keeps them equal for the next run.
        left.heads = right.heads = h;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        leftData[i] = left.processSample (leftData[i], ratio);
        rightData[i] = right.processSample (rightData[i], ratio);
    }
}
