/*
 * Drives a processor from a thread of its own until told to stop. Each pass of the loop fills a
 * stereo block of random length with a 220 Hz tone, may add one MIDI event and move one random
 * parameter, has the processor work on the buffer, then scans the result. The controlling thread
 * steers and watches the loop through atomics: a run flag, a switch for host changes, a block
 * counter and a flag for non-finite output.
 */
#include "AudioThreadRunner.h"

#include <chrono>
#include <cmath>

AudioThreadRunner::AudioThreadRunner (KorvaxProcessor& processorToRun) : processor (processorToRun) {}

AudioThreadRunner::~AudioThreadRunner()
{
    stop();
}

void AudioThreadRunner::start()
{
    // Set before the thread exists; otherwise the loop could read false on its first check and end
    // at once.
    keepRunning = true;
    thread = std::thread ([this]
                          { run(); });
}

void AudioThreadRunner::stop()
{
    keepRunning = false;

    // False if the thread never started or was already joined, so a test may call stop and the
    // destructor may call it again.
    if (thread.joinable())
        thread.join();
}

void AudioThreadRunner::waitForBlocks (int count) const
{
    // A block already under way counts towards the target, so a count of 2 is needed to be sure
    // that one whole block began after this call.
    const auto target = numBlocks.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (numBlocks.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void AudioThreadRunner::run()
{
    // Everything the loop needs is made before it starts, as a host's audio callback would have it.
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    juce::Random random (4711);
    const auto& parameters = processor.getParameters();
    double phase = 0.0;
    const auto phaseStep = juce::MathConstants<double>::twoPi * 220.0 / processor.getCurrentSampleRate();

    while (keepRunning.load())
    {
        const auto n = random.nextInt ({ 1, maxBlockSize + 1 });
        // The last argument keeps the existing allocation, and n never exceeds the size first
        // allocated, so the loop resizes without touching the heap.
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i, phase += phaseStep)
        {
            const auto s = 0.5f * (float) std::sin (phase);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, 0.5f * s + 0.1f * (random.nextFloat() - 0.5f));
        }

        midi.clear();

        // Read once per block, so the controllers and the parameter write below follow the same
        // setting.
        const auto changes = hostChanges.load();

        switch (random.nextInt (8))
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); break;
            case 1:
                if (changes)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), 0);
                break;
            case 2:
                if (changes)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, random.nextInt (128)), 0);
                break;
            case 3:
                if (changes)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, random.nextInt (128)), 0);
                break;
            default: break;
        }

        if (changes)
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    nonFiniteOutput = true;

        // Counted after the scan, so a waiter that sees the new count also sees any non-finite
        // flag from that block.
        ++numBlocks;
    }
}
