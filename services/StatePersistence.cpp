#include "engine/KorvaxProcessor.h"

void KorvaxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void KorvaxProcessor::setStateInformation (const void*, int)
{
}
