#include "engine/KorvaxProcessor.h"

juce::String KorvaxProcessor::loadSampleFile (const juce::File& file)
{
    return "File not found: " + file.getFullPathName();
}
