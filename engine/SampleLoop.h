#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/**
    Loops a loaded sound into the input. The loader puts a decoded sound in a hand-over slot
    under the spin lock; the audio thread tries the lock once at the start of each block, takes
    a waiting sound by swapping it with the one it played (pointers only), and lets go at once.
    It plays from its own sound without the lock, so neither side ever holds it for longer than
    a swap. The sound it retired waits in the slot, for the message thread to free.
*/
class SampleLoop
{
public:
    /** A decoded sound on its way in: its channels one after another in one block of memory,
        which the loader allocates without throwing. */
    struct Sound
    {
        juce::HeapBlock<float> samples;
        int numChannels = 0;
        int numFrames = 0;
        double sourceRate = 0.0;
    };

    static constexpr int maxChannels = 2;

    /** Message thread: puts the decoded sound in the hand-over slot, from which the next block
        starts it at position 0, and sets the flags. What the slot held (a sound handed over
        before and not yet taken, or one the audio thread retired) comes back in the argument, to
        be freed outside the lock. A sound without samples or with more than two channels is not
        taken. */
    void handOver (Sound& decoded) noexcept;

    /** Message thread: frees the sound the audio thread retired, if it has taken the newest. */
    void releaseRetired();

    /** Audio thread, block start: one try of the lock, held only to take a waiting sound;
        decides whether the loop plays. */
    void beginSampleBlock (double deviceRate) noexcept;

    /** Audio thread: adds the loop to a run of input samples; right is null for a mono block. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        if (! playingThisBlock)
            return;

        auto unused = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            mixPlayingSample (left[i], right != nullptr ? right[i] : unused, right != nullptr);
    }

    /** Audio thread, block end. */
    void endSampleBlock() noexcept;

    bool isLoaded() const noexcept { return sampleLoaded.load(); }
    bool isPlaying() const noexcept { return samplePlaying.load(); }

    /** Message thread, for inspection while no block runs: the newest sound handed over (taken
        by the audio thread or still waiting) and its rate. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept;
    int getNumChannels() const noexcept { return getBuffer().getNumChannels(); }
    int getNumFrames() const noexcept { return getBuffer().getNumSamples(); }
    double getSourceRate() const noexcept;

private:
    void mixPlayingSample (float& left, float& right, bool stereo) noexcept;

    // The audio thread's own: the sound it plays and where. sampleBuffer refers to sampleMemory;
    // the two are swapped together.
    juce::HeapBlock<float> sampleMemory;
    juce::AudioBuffer<float> sampleBuffer;
    double samplePosition = 0.0;
    double sampleSourceRate = 44100.0;

    // The hand-over slot, under sampleLock: a new sound (slotHoldsNew) or the one retired.
    mutable juce::SpinLock sampleLock;
    juce::HeapBlock<float> slotMemory;
    juce::AudioBuffer<float> slotBuffer;
    double slotSourceRate = 44100.0;
    bool slotHoldsNew = false;

    std::atomic<bool> sampleLoaded { false };
    std::atomic<bool> samplePlaying { false };

    // Audio-thread block state.
    bool playingThisBlock = false;
    double positionIncrement = 1.0;
};
