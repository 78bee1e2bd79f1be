#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/**
    Loops a loaded sound into the input. The loader hands a decoded sound over under the spin
    lock; the audio thread only tries the lock once per block and never waits for it.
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

    /** Message thread: moves the decoded sound in (the previous one comes back in the argument,
        to be freed outside the lock), restarts at position 0 and sets the flags. A sound
        without samples or with more than two channels is not taken. */
    void handOver (Sound& decoded) noexcept;

    /** Audio thread, block start: one try of the lock; decides whether the loop plays. */
    void beginSampleBlock (double deviceRate) noexcept;

    /** Audio thread: adds the loop to a run of input samples; right is null for a mono block. */
    void mix (float* left, float* right, int numSamples) noexcept
    {
        if (! playingThisBlock)
            return;

        auto unused = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            mixPlayingSample (left[i], right != nullptr ? right[i] : unused, right != nullptr);
    }

    /** Audio thread, block end: leaves the lock if the block took it. */
    void endSampleBlock() noexcept;

    bool isLoaded() const noexcept { return sampleLoaded.load(); }
    bool isPlaying() const noexcept { return samplePlaying.load(); }

    /** Message thread (the only writer), for inspection: the loaded sound and its rate. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return sampleBuffer; }
    int getNumChannels() const noexcept { return sampleBuffer.getNumChannels(); }
    int getNumFrames() const noexcept { return sampleBuffer.getNumSamples(); }
    double getSourceRate() const noexcept { return sampleSourceRate; }

private:
    void mixPlayingSample (float& left, float& right, bool stereo) noexcept;

    // sampleBuffer refers to sampleMemory; the two are swapped together.
    juce::HeapBlock<float> sampleMemory;
    juce::AudioBuffer<float> sampleBuffer;
    juce::SpinLock sampleLock;
    double samplePosition = 0.0;
    double sampleSourceRate = 44100.0;
    std::atomic<bool> sampleLoaded { false };
    std::atomic<bool> samplePlaying { false };

    // Audio-thread block state.
    bool lockHeld = false;
    bool playingThisBlock = false;
    double positionIncrement = 1.0;
};
