#include "realtime/AudioPath.h"

#include "engine/KorvaxProcessor.h"

#if defined(__clang__)
// processBlock itself carries no effect attribute: its JUCE calls would each need one. The
// sanitizer checks what it actually does at run time instead.
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace realtime_testing
{
void processOnAudioThread (KorvaxProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) VEXATONE_NONBLOCKING
{
    processor.processBlock (buffer, midi);
}

void selectProgramOnAudioThread (KorvaxProcessor& processor, int programIndex) VEXATONE_NONBLOCKING
{
    processor.setCurrentProgram (programIndex);
}

#if VEXATONE_REALTIME_SANITIZER
void allocateOnAudioThread() VEXATONE_NONBLOCKING
{
    auto* volatile block = new int[16];
    delete[] block;
}
#endif
} // namespace realtime_testing
