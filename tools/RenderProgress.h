#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/**
    A one-line progress bar on a terminal: redrawn in place at most ten times a second and only
    for renders long enough to be worth watching. Silent when the stream is not a terminal, so
    logs and pipes get no control characters.
*/
class RenderProgress
{
public:
    explicit RenderProgress (std::FILE* streamToUse);
    ~RenderProgress();

    void update (juce::int64 framesDone, juce::int64 totalFrames, double sampleRate);

    /** Clears the bar, so following messages start on a clean line. */
    void finish();

    /** Renders shorter than this (in seconds of audio) show no bar. */
    static constexpr double minimumSeconds = 20.0;

private:
    std::FILE* stream;
    bool enabled = false;
    bool drawn = false;
    juce::uint32 lastDrawMs = 0;
};
