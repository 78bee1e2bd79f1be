#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class KorvaxProcessor;

/** Runs the processor's assistant requests on a background thread, one at a time. */
class AssistantWorker
{
public:
    explicit AssistantWorker (KorvaxProcessor& owner);
    ~AssistantWorker();

    void ask (const juce::String& description, std::function<void (const juce::String&)> onResult);

private:
    KorvaxProcessor& processor;
};
