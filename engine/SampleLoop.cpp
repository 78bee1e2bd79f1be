#include "engine/SampleLoop.h"

#include <algorithm>
#include <cmath>

void SampleLoop::handOver (Sound& decoded) noexcept
{
    if (decoded.samples == nullptr || decoded.numFrames < 1
        || decoded.numChannels < 1 || decoded.numChannels > maxChannels)
    {
        jassertfalse;
        return;
    }

    // Built before the lock: a buffer that refers to at most two channels allocates nothing.
    float* channels[maxChannels] = { decoded.samples.get(), decoded.samples.get() + decoded.numFrames };
    juce::AudioBuffer<float> incoming (channels, decoded.numChannels, decoded.numFrames);
    const auto rate = std::isfinite (decoded.sourceRate) && decoded.sourceRate > 0.0 ? decoded.sourceRate : 44100.0;

    const auto previousChannels = sampleBuffer.getNumChannels();
    const auto previousFrames = sampleBuffer.getNumSamples();

    {
        const juce::SpinLock::ScopedLockType lock (sampleLock);
        std::swap (sampleBuffer, incoming);
        sampleMemory.swapWith (decoded.samples);
        sampleSourceRate = rate;
        samplePosition = 0.0;
    }

    decoded.numChannels = previousChannels;
    decoded.numFrames = previousFrames;

    samplePlaying.store (true);
    sampleLoaded.store (true);
}

void SampleLoop::beginSampleBlock (double deviceRate) noexcept
{
    lockHeld = sampleLock.tryEnter();
    playingThisBlock = false;

    if (! lockHeld || ! samplePlaying.load() || ! sampleLoaded.load())
        return;

    if (sampleBuffer.getNumChannels() < 1 || sampleBuffer.getNumSamples() < 1)
        return;

    positionIncrement = sampleSourceRate / deviceRate;

    // A device rate of 0 would make the step infinite and the read position meaningless.
    playingThisBlock = positionIncrement > 0.0 && std::isfinite (positionIncrement);
}

void SampleLoop::mixPlayingSample (float& left, float& right, bool stereo) noexcept
{
    const auto length = sampleBuffer.getNumSamples();
    const auto lastChannel = sampleBuffer.getNumChannels() - 1;

    const auto i0 = (int) samplePosition;
    const auto i1 = i0 + 1 >= length ? 0 : i0 + 1;
    const auto frac = (float) (samplePosition - i0);

    auto interpolate = [&] (int channel)
    {
        const auto* s = sampleBuffer.getReadPointer (std::min (channel, lastChannel));
        return s[i0] + frac * (s[i1] - s[i0]);
    };

    left += interpolate (0);

    if (stereo)
        right += interpolate (1);

    samplePosition += positionIncrement;

    // fmod rather than repeated subtraction: a file claiming an absurd rate cannot stall the block.
    if (samplePosition >= length)
        samplePosition = std::fmod (samplePosition, (double) length);
}

void SampleLoop::endSampleBlock() noexcept
{
    if (lockHeld)
        sampleLock.exit();

    lockHeld = false;
    playingThisBlock = false;
}
