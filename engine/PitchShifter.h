#pragma once

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cstddef>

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
    float processSample (float x, float ratio) noexcept;

    /** Both channels of a stereo pair over a run, in place. Shifters prepared and reset
        together have heads that move alike, so the head arithmetic is done once for both. */
    static void processPair (PitchShifter& left, float* leftData, PitchShifter& right, float* rightData,
                             int numSamples, float ratio) noexcept;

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

    /** A run of N shifters whose heads are h (so whose windows are the same too), in place. The
        templates below are defined and used in PitchShifter.cpp only, so they are compiled with
        the engine's floating-point options. */
    template <std::size_t N>
    static void processRun (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
                            int numSamples, float ratio) noexcept;

    static bool canWriteAhead (const Heads& h, int window, int count) noexcept
    {
        return h.head[0].trails && h.head[1].trails && 2 * window + count <= bufferSize;
    }

    /** The samples written first, then each head's reads and gains over its window segments. */
    template <std::size_t N>
    static void processChunk (const std::array<PitchShifter*, N>& shifters, Heads& h, const std::array<float*, N>& data,
                              int count) noexcept;

    /** A window segment's reads from..to one by one, every channel's at once, so the positions
        are picked out once. */
    template <std::size_t N>
    [[gnu::always_inline]] static void addReadsOneByOne (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                         const int* index, const float* weightAt, const float* weightAfter,
                                                         int from, int to) noexcept;

    /** The segment's reads; with eightWide, eight at a time where the eight positions and
        their neighbours lie within 16 samples in a row (a head no faster than twice the speed). */
    template <std::size_t N>
    [[gnu::always_inline]] static void addReads (const std::array<const float*, N>& lines, const std::array<float*, N>& outs,
                                                 const int* index, const float* weightAt, const float* weightAfter, int length,
                                                 bool eightWide) noexcept;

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
