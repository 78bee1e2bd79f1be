#pragma once

#include "engine/KorvaxProcessor.h"

#include <atomic>
#include <thread>

/**
    A host's audio thread: calls processBlock back to back on a prepared processor with block
    sizes that change every call (1 to 1024), a tone in, note-ons and controllers in the MIDI,
    and the host's automation written to a random parameter each block, as a VST3 wrapper does
    on its audio thread. Checks that every output sample is finite.
*/
class AudioThreadRunner
{
public:
    explicit AudioThreadRunner (KorvaxProcessor& processorToRun);
    ~AudioThreadRunner();

    void start();
    void stop();

    /** Blocks run so far; lets the message side wait for the audio side to catch up. */
    int getNumBlocks() const noexcept { return numBlocks.load(); }

    /** Waits until the audio thread has run this many more blocks (bounded). */
    void waitForBlocks (int count) const;

    bool producedNonFiniteOutput() const noexcept { return nonFiniteOutput.load(); }

    /** Host automation and MIDI controllers on or off (notes keep coming), so a test can check
        that its own last change is the one in force. */
    void setHostChangesEnabled (bool shouldChange) noexcept { hostChanges = shouldChange; }

    static constexpr int maxBlockSize = 1024;

private:
    void run();

    KorvaxProcessor& processor;
    std::thread thread;
    std::atomic<bool> keepRunning { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> nonFiniteOutput { false };
    std::atomic<bool> hostChanges { true };
};
