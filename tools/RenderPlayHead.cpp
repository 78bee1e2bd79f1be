/*
 * Derives seconds and quarter notes from the frame count: 96000 frames at 48 kHz and 120 bpm give
 * 2 s and 4 quarters.
 */
#include "tools/RenderPlayHead.h"

#include <cmath>

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const auto ppq = (double) frame / sampleRate * bpm / 60.0;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (frame);
    info.setTimeInSeconds ((double) frame / sampleRate);
    info.setPpqPosition (ppq);
    // The small offset keeps a bar start that rounding left just below a whole number from falling
    // into the previous bar.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0 + 1.0e-9) * 4.0);
    info.setIsPlaying (true);
    return info;
}
