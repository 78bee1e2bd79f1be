#include "engine/KorvaxProcessor.h"

#include "services/AssistantPrompt.h"
#include "services/AssistantReply.h"
#include "services/AssistantSettings.h"
#include "services/AssistantTransfer.h"
#include "services/AssistantWorker.h"

#include <cmath>

namespace
{
constexpr const char* geminiPath = "/v1beta/models/gemini-1.5-flash:generateContent";
constexpr const char* ollamaPath = "/api/generate";

juce::var makeOllamaBody (const juce::String& prompt, const juce::String& model)
{
    juce::DynamicObject::Ptr body = new juce::DynamicObject();
    body->setProperty ("model", model.isNotEmpty() ? model : juce::String (AssistantSettings::defaultOllamaModel));
    body->setProperty ("prompt", prompt);
    body->setProperty ("stream", false);
    return body.get();
}

juce::var makeGeminiBody (const juce::String& prompt)
{
    juce::DynamicObject::Ptr part = new juce::DynamicObject();
    part->setProperty ("text", prompt);

    juce::DynamicObject::Ptr content = new juce::DynamicObject();
    content->setProperty ("parts", juce::Array<juce::var> { juce::var (part.get()) });

    juce::DynamicObject::Ptr body = new juce::DynamicObject();
    body->setProperty ("contents", juce::Array<juce::var> { juce::var (content.get()) });
    return body.get();
}

/** The model's text inside a Gemini reply, or empty. A broken path to it marks the detail. */
juce::String extractGeminiText (const juce::var& parsed, juce::String& detail)
{
    const auto& candidates = parsed["candidates"];
    const auto parts = candidates.isArray() && candidates.size() > 0 ? candidates[0]["content"]["parts"] : juce::var();

    if (! parts.isArray() || parts.size() == 0)
    {
        detail = "Gemini parse error: " + detail;
        return {};
    }

    return parts[0]["text"].toString();
}

juce::String extractOllamaText (const juce::var& parsed)
{
    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty ("response"))
        return object->getProperty ("response").toString();

    return {};
}
} // namespace

//==============================================================================
void KorvaxProcessor::requestParametersFromText (const juce::String& description,
                                                 std::function<void (const juce::String&)> onResult)
{
    // Held for the whole request: the processor may be destroyed while it runs on this thread.
    const auto worker = assistantWorker;
    runAssistantRequest (getApiKey(), description, std::move (onResult), *worker);
}

void KorvaxProcessor::runAssistantRequest (const juce::String& key, const juce::String& description,
                                           std::function<void (const juce::String&)> onResult,
                                           AssistantWorker& worker)
{
    const auto useGemini = key.isNotEmpty();
    const auto settings = worker.getSettings();

    const auto prompt = vexatone::makeAssistantPrompt (description);
    const auto body = useGemini ? makeGeminiBody (prompt) : makeOllamaBody (prompt, settings.ollamaModel);

    // withParameter percent-encodes the key, so no key can add parameters or change the path.
    const auto address = useGemini ? juce::URL (settings.geminiHost + geminiPath).withParameter ("key", key)
                                   : juce::URL (settings.ollamaAddress + ollamaPath);

    AssistantTransfer::Request request;
    request.address = address.toString (true);
    request.body = juce::JSON::toString (body);
    request.connectionTimeoutMs = juce::jmax (1, settings.connectionTimeoutMs);
    request.totalTimeoutMs = juce::jmax (1, settings.totalTimeoutMs);

    juce::String detail;
    auto gotReply = false;

    {
        AssistantTransfer transfer (request);

        if (! worker.registerTransfer (transfer))
            return;

        const auto outcome = transfer.perform();
        worker.unregisterTransfer (transfer);

        if (outcome.stopped)
            return;

        // The status is not looked at: an error body is handled like any other reply. Without a
        // reply (or with an empty one) the detail says why.
        gotReply = outcome.gotReply && outcome.body.isNotEmpty();
        detail = gotReply ? outcome.body : outcome.failure;
    }

    juce::String text;

    if (gotReply)
    {
        const auto parsed = vexatone::parseAssistantJson (detail);
        text = useGemini ? extractGeminiText (parsed, detail) : extractOllamaText (parsed);
    }

    const auto postResult = [&worker, &onResult] (const juce::String& result)
    {
        if (onResult != nullptr)
            worker.postToMessageThread ([onResult, result]
                                        { onResult (result); });
    };

    if (text.isEmpty())
    {
        postResult ((useGemini ? "Gemini error: " : "Ollama error: ") + detail);
        return;
    }

    const auto reply = vexatone::findReplyObject (text);

    // Posted first, so the values are in place when the callback sees the text.
    if (reply.isObject())
        worker.postToProcessor ([reply] (KorvaxProcessor& processor)
                                { processor.applyAssistantReply (reply); });

    postResult (text);
}

void KorvaxProcessor::applyAssistantReply (const juce::var& reply)
{
    auto* object = reply.getDynamicObject();

    if (object == nullptr)
        return;

    for (const auto& key : vexatone::assistantKeys)
    {
        const juce::Identifier name (key.name);

        if (! object->hasProperty (name))
            continue;

        const auto value = (double) object->getProperty (name);

        // A string such as "nan" reads as NaN, which would reach the filters and the saved state.
        if (std::isnan (value))
            continue;

        // Clamped before narrowing: the slot (which the editor shows and the state saves) then
        // holds what the parameter will hold, and no double is too large for a float.
        const auto& range = getParameterForSlot (key.slot)->getNormalisableRange();
        setSlotValue (key.slot, (float) juce::jlimit ((double) range.start, (double) range.end, value));
    }
}

void KorvaxProcessor::askAssistant (const juce::String& description, std::function<void (const juce::String&)> onResult)
{
    assistantWorker->ask (description, std::move (onResult));
}

void KorvaxProcessor::cancelAssistant()
{
    assistantWorker->cancelAll();
}

void KorvaxProcessor::setAssistantSettings (const AssistantSettings& newSettings)
{
    assistantWorker->setSettings (newSettings);
}

AssistantSettings KorvaxProcessor::getAssistantSettings() const
{
    return assistantWorker->getSettings();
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
