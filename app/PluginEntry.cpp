#include "engine/KorvaxProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaxProcessor();
}
