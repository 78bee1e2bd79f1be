// Choosing a factory program should not turn the track up or down: each program, played with the
// events it is made for, comes out as loud as it went in, on pink noise and on a drum loop.

#include "common/ProcessorRig.h"
#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string_view>

using testing_support::ProcessorRig;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Half a second to let the program settle (a first slice, a first grain, the filters), then four
// seconds measured: two bars of the loop at 120 BPM, twice.
constexpr int settleFrames = 22050, measuredFrames = 4 * 44100;

/** What a program needs to be heard. */
enum class Events
{
    none,        // it plays by itself: an always-on stage, its own pattern, freeze, auto-trigger
    heldNote,    // a key held down over the measured part
    latchedMode, // a mode button latched over the measured part
};

struct ProgramUse
{
    const char* name;
    Events events;

    /** Without its events it leaves the input exactly as it is (so the render tool can tell a
        user that it needs events); otherwise a stage of it plays all the time. */
    bool passesWithoutEvents;
};

// The programs that need events; every other one plays by itself. Reverse Stutter's echo plays
// all the time.
constexpr ProgramUse programUses[] {
    { "Stutter 1/16", Events::heldNote, true },
    { "Reverse Stutter", Events::latchedMode, false },
};

const ProgramUse* useOf (std::string_view name)
{
    for (const auto& use : programUses)
        if (name == use.name)
            return &use;

    return nullptr;
}

Events eventsFor (std::string_view name)
{
    const auto* use = useOf (name);
    return use != nullptr ? use->events : Events::none;
}

const char* describe (Events events)
{
    switch (events)
    {
        case Events::heldNote: return "held note";
        case Events::latchedMode: return "latched";
        case Events::none: break;
    }

    return "by itself";
}

// No program has loudness as its point: even the gate and the crusher make their level up with
// the output gain, so every one is held to the same bound.
constexpr double toleranceDb = 2.0;

// Below this the output is the input to the ear: the effect did not play.
constexpr double audibleChangeDb = -30.0;

/** Stereo pink noise at -16 dB RMS: white noise through a standard three-pole-pair filter
    (within half a dB of -3 dB an octave over the audio band), each channel its own. */
juce::AudioBuffer<float> makePinkNoise (int numFrames)
{
    juce::AudioBuffer<float> noise (2, numFrames);
    juce::Random random (1234);

    for (int ch = 0; ch < 2; ++ch)
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto white = 2.0 * random.nextDouble() - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            noise.setSample (ch, i, (float) pink);
        }
    }

    const auto rms = std::sqrt (0.5 * (std::pow (noise.getRMSLevel (0, 0, numFrames), 2.0) + std::pow (noise.getRMSLevel (1, 0, numFrames), 2.0)));
    noise.applyGain ((float) (std::pow (10.0, -16.0 / 20.0) / rms));
    return noise;
}

/** Two bars of a drum-like loop at 120 BPM: a low sine thump falling from 110 to 50 Hz on beats
    1 and 3, a noise burst over a 190 Hz body on 2 and 4, a short bright tick on every eighth. */
juce::AudioBuffer<float> makeDrumLoop()
{
    constexpr int beat = 22050, numFrames = 8 * beat;
    juce::AudioBuffer<float> loop (2, numFrames);
    loop.clear();
    juce::Random random (4321);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int eighth = 0; eighth < 16; ++eighth)
    {
        const auto start = eighth * beat / 2;
        const auto beatInBar = (eighth / 2) % 4;
        const auto onBeat = eighth % 2 == 0;
        double phase = 0.0, previousNoise = 0.0;

        for (int i = 0; start + i < numFrames && i < beat / 2; ++i)
        {
            const auto t = (double) i / sampleRate;
            double left = 0.0, right = 0.0;

            if (onBeat && (beatInBar == 0 || beatInBar == 2))
            {
                phase += twoPi * (50.0 + 60.0 * std::exp (-t / 0.03)) / sampleRate;
                const auto thump = 0.8 * std::sin (phase) * std::exp (-t / 0.12);
                left += thump;
                right += thump;
            }

            if (onBeat && (beatInBar == 1 || beatInBar == 3))
            {
                const auto envelope = std::exp (-t / 0.07);
                left += envelope * (0.35 * (2.0 * random.nextDouble() - 1.0) + 0.25 * std::sin (twoPi * 190.0 * t));
                right += envelope * (0.35 * (2.0 * random.nextDouble() - 1.0) + 0.25 * std::sin (twoPi * 190.0 * t));
            }

            // A first difference of noise: mostly highs.
            const auto noise = 2.0 * random.nextDouble() - 1.0;
            const auto tick = 0.12 * (noise - previousNoise) * std::exp (-t / 0.012);
            previousNoise = noise;
            left += tick;
            right += 0.8 * tick;

            loop.setSample (0, start + i, (float) left);
            loop.setSample (1, start + i, (float) right);
        }
    }

    return loop;
}

struct Loudness
{
    double inputDb = 0.0, outputDb = 0.0;

    /** The level of the output minus the input, against the input's. */
    double differenceDb = 0.0;

    double changeDb() const { return outputDb - inputDb; }
};

double decibels (double sumOfSquares, int count) { return 10.0 * std::log10 (std::max (sumOfSquares / count, 1.0e-20)); }

/** Plays the program over the looped signal with its events, and measures input and output
    RMS over both channels after the settling time. */
Loudness measure (int program, const juce::AudioBuffer<float>& signal, bool withEvents = true)
{
    ProcessorRig rig (sampleRate, blockSize);
    rig.processor->setCurrentProgram (program);
    rig.loopInput (signal);

    const auto events = withEvents ? eventsFor (FactoryPresets::getName (program)) : Events::none;
    const auto settleBlocks = settleFrames / blockSize, totalBlocks = settleBlocks + measuredFrames / blockSize;
    double inputSquares = 0.0, outputSquares = 0.0, differenceSquares = 0.0;
    int count = 0;
    juce::AudioBuffer<float> dry (2, blockSize);

    for (int b = 0; b < totalBlocks; ++b)
    {
        rig.fillNextInput();
        juce::MidiBuffer midi;

        if (b == settleBlocks)
        {
            if (events == Events::heldNote)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            else if (events == Events::latchedMode)
                rig.latchModeButton();
        }

        dry.makeCopyOf (rig.buffer, true);
        rig.process (midi);

        if (b < settleBlocks)
            continue;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto in = (double) dry.getSample (ch, i), out = (double) rig.buffer.getSample (ch, i);
                inputSquares += in * in;
                outputSquares += out * out;
                differenceSquares += (out - in) * (out - in);
            }
        }

        count += 2 * blockSize;
    }

    const auto inputDb = decibels (inputSquares, count);
    return { inputDb, decibels (outputSquares, count), decibels (differenceSquares, count) - inputDb };
}
} // namespace

//==============================================================================
TEST (FactoryProgramLevels, EachProgramWithItsEventsKeepsTheInputsLoudness)
{
    const auto pink = makePinkNoise (4 * 44100);
    const auto drums = makeDrumLoop();

    std::printf ("[          ] %-22s %-10s %9s %9s\n", "program", "events", "pink dB", "drums dB");

    for (int program = 0; program < FactoryPresets::numPresets; ++program)
    {
        const std::string_view name (FactoryPresets::getName (program));
        SCOPED_TRACE (FactoryPresets::getName (program));

        const auto onPink = measure (program, pink);
        const auto onDrums = measure (program, drums);
        std::printf ("[          ] %-22s %-10s %+9.1f %+9.1f   (effect %+.1f, %+.1f dB)\n", name.data(),
                     describe (eventsFor (name)), onPink.changeDb(), onDrums.changeDb(), onPink.differenceDb, onDrums.differenceDb);

        for (const auto& loudness : { onPink, onDrums })
        {
            EXPECT_TRUE (std::isfinite (loudness.outputDb));
            EXPECT_GE (loudness.changeDb(), -toleranceDb);
            EXPECT_LE (loudness.changeDb(), toleranceDb);

            // With its events, every program but the default audibly changes its input: a
            // program that stayed silent would pass the level check by doing nothing.
            if (program == 0)
                EXPECT_LT (loudness.differenceDb, -100.0);
            else
                EXPECT_GT (loudness.differenceDb, audibleChangeDb);
        }
    }
}

TEST (FactoryProgramLevels, AProgramMadeForEventsLeavesTheInputAsItIsWithoutThem)
{
    const auto pink = makePinkNoise (4 * 44100);
    const auto drums = makeDrumLoop();
    int checked = 0;

    for (const auto& use : programUses)
    {
        SCOPED_TRACE (use.name);
        const auto program = FactoryPresets::find (use.name);
        ASSERT_GT (program, 0);

        if (! use.passesWithoutEvents)
            continue;

        ++checked;

        for (const auto* signal : { &pink, &drums })
            EXPECT_LT (measure (program, *signal, false).differenceDb, -100.0);
    }

    EXPECT_GT (checked, 0);
}

TEST (FactoryProgramLevels, TheTestSignalsAreWhatTheirNamesSay)
{
    // The level and the drum loop's beat are what the measurement relies on.
    const auto pink = makePinkNoise (44100);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (pink.getRMSLevel (0, 0, 44100)), -16.0, 0.5);

    // The drums' energy sits on the beats: the first 50 ms after a beat outweighs the 50 ms
    // before the next.
    const auto drums = makeDrumLoop();
    EXPECT_EQ (drums.getNumSamples(), 4 * 44100);

    for (int beat = 0; beat < 8; ++beat)
    {
        const auto start = beat * 22050;
        EXPECT_GT (drums.getRMSLevel (0, start, 2205), 4.0f * drums.getRMSLevel (0, start + 22050 - 2205, 2205)) << beat;
    }
}
