#include "services/AssistantWorker.h"

#include "engine/KorvaxProcessor.h"

AssistantWorker::AssistantWorker (KorvaxProcessor& owner) : processor (owner) {}

AssistantWorker::~AssistantWorker() = default;

void AssistantWorker::ask (const juce::String&, std::function<void (const juce::String&)>)
{
    juce::ignoreUnused (processor);
}
