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

    {
        // The audio thread holds the lock only while it swaps pointers, so this waits no longer.
        const juce::SpinLock::ScopedLockType lock (sampleLock);
        std::swap (slotBuffer, incoming);
        slotMemory.swapWith (decoded.samples);
        slotSourceRate = rate;
        slotHoldsNew = true;
    }

    decoded.numChannels = incoming.getNumChannels();
    decoded.numFrames = incoming.getNumSamples();

    samplePlaying.store (true);
    sampleLoaded.store (true);
}

void SampleLoop::releaseRetired()
{
    juce::HeapBlock<float> retired;

    {
        const juce::SpinLock::ScopedLockType lock (sampleLock);

        if (slotHoldsNew)
            return;

        retired.swapWith (slotMemory);
        slotBuffer = juce::AudioBuffer<float>();
    }

    // Freed here, outside the lock.
}

const juce::AudioBuffer<float>& SampleLoop::getBuffer() const noexcept
{
    const juce::SpinLock::ScopedLockType lock (sampleLock);
    return slotHoldsNew ? slotBuffer : sampleBuffer;
}

double SampleLoop::getSourceRate() const noexcept
{
    const juce::SpinLock::ScopedLockType lock (sampleLock);
    return slotHoldsNew ? slotSourceRate : sampleSourceRate;
}

void SampleLoop::beginSampleBlock (double deviceRate) noexcept
{
    playingThisBlock = false;

    // The loader is putting a sound in the slot: this block plays none, the next one the new one.
    if (! sampleLock.tryEnter())
        return;

    if (slotHoldsNew)
    {
        // Pointers only: the retired sound stays in the slot, for the message thread to free.
        std::swap (sampleBuffer, slotBuffer);
        sampleMemory.swapWith (slotMemory);
        std::swap (sampleSourceRate, slotSourceRate);
        samplePosition = 0.0;
        slotHoldsNew = false;
    }

    sampleLock.exit();

    if (! samplePlaying.load() || ! sampleLoaded.load())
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
    playingThisBlock = false;
}
