#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class KorvaxProcessor;

// With clang, the audio path carries the nonblocking effect, which RealtimeSanitizer enforces
// in a build with -fsanitize=realtime; other builds see plain functions.
#if defined(__clang__) && __clang_major__ >= 20
#define VEXATONE_NONBLOCKING [[clang::nonblocking]]
#else
#define VEXATONE_NONBLOCKING
#endif

namespace realtime_testing
{
/** The one way these tests enter the audio path: processBlock, as the host's audio thread
    calls it. In the sanitizer build this function is the only instrumented code, so
    RealtimeSanitizer watches exactly what processBlock does, JUCE included. */
void processOnAudioThread (KorvaxProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) VEXATONE_NONBLOCKING;

/** A program selected on the audio thread, as a VST3 host automating "Program" may do it. */
void selectProgramOnAudioThread (KorvaxProcessor& processor, int programIndex) VEXATONE_NONBLOCKING;

#if VEXATONE_REALTIME_SANITIZER
/** Allocates on the audio path on purpose, to show that the sanitizer is watching. */
void allocateOnAudioThread() VEXATONE_NONBLOCKING;
#endif
} // namespace realtime_testing
