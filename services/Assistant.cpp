#include "engine/KorvaxProcessor.h"

#include "services/AssistantWorker.h"

void KorvaxProcessor::requestParametersFromText (const juce::String&, std::function<void (const juce::String&)>)
{
}

void KorvaxProcessor::applyAssistantReply (const juce::var&)
{
}

void KorvaxProcessor::askAssistant (const juce::String& description, std::function<void (const juce::String&)> onResult)
{
    assistantWorker->ask (description, std::move (onResult));
}

juce::String KorvaxProcessor::getApiKey() const
{
    const juce::ScopedLock lock (apiKeyLock);
    return apiKey;
}

void KorvaxProcessor::setApiKey (const juce::String& newKey)
{
    const juce::ScopedLock lock (apiKeyLock);
    apiKey = newKey;
}
