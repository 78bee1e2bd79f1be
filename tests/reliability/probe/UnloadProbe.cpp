// A loadable module made of the plug-in's own shared code, as a host loads a plug-in: JUCE is
// brought up inside it and the processor made by the plug-in's entry, which a test then asks
// for a request, destroys, and unloads. The module's threads run the module's code, so one that
// outlived the unload would crash the test program.

#include "engine/KorvaxProcessor.h"
#include "services/AssistantSettings.h"

#include <juce_events/juce_events.h>

// createPluginFilter, the plug-in's entry, is declared by JUCE's processor headers.

namespace
{
struct Probe
{
    juce::ScopedJuceInitialiser_GUI runtime;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
};
} // namespace

/** Makes an instance and starts a request to the Ollama address given, with limits far beyond
    any test. */
extern "C" __attribute__ ((visibility ("default"))) void* vexatoneProbeStartRequest (const char* ollamaAddress)
{
    auto probe = std::make_unique<Probe>();
    auto* processor = dynamic_cast<KorvaxProcessor*> (probe->processor.get());

    if (processor == nullptr)
        return nullptr;

    AssistantSettings settings;
    settings.ollamaAddress = ollamaAddress;
    settings.connectionTimeoutMs = 600000;
    settings.totalTimeoutMs = 600000;
    processor->setAssistantSettings (settings);
    processor->askAssistant ("anything", [] (const juce::String&) {});
    return probe.release();
}

/** Destroys the instance, then JUCE, as a host closing the plug-in does. */
extern "C" __attribute__ ((visibility ("default"))) void vexatoneProbeDestroy (void* probe)
{
    delete static_cast<Probe*> (probe);
}
