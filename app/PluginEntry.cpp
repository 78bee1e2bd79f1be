#include "engine/KorvaxProcessor.h"
#include "services/JackTransportClock.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KorvaxProcessor();

    // In the Standalone on a JACK server the JACK transport is the clock it follows (the wrapper
    // has set wrapperType before this runs); in a plug-in host nothing is made.
    processor->setExternalClock (JackTransportClock::createFor (processor->wrapperType, [processor]
                                                                { return (double) processor->getSlotValue (vexatone::Slot::ownTempo); }));
    return processor;
}
