// The language model's reply is the one input that comes from the network. The first byte
// picks the service (and an error status), the rest is served as the reply body from a loopback
// server, and the request runs exactly as the assistant's worker runs it. Whatever the body,
// one result text comes back, only the nine reply slots may change, and they stay numbers.

#include "FuzzEnvironment.h"

#include "common/LoopbackServer.h"

#include "services/AssistantSettings.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>

namespace
{
using fuzzing::check;

constexpr std::array<int, 9> replySlots { vexatone::Slot::amount, vexatone::Slot::rate, vexatone::Slot::crush,
                                          vexatone::Slot::pitch, vexatone::Slot::cutoff, vexatone::Slot::resonance,
                                          vexatone::Slot::bandFreq1, vexatone::Slot::bandFreq1 + 1,
                                          vexatone::Slot::bandWidth1 };

constexpr juce::uint32 replyWaitMs = 10000;

bool isReplySlot (int slot)
{
    return std::find (replySlots.begin(), replySlots.end(), slot) != replySlots.end();
}

struct Rig
{
    LoopbackServer server { false };
    std::unique_ptr<testing_support::ProcessorRig> player = fuzzing::makeRig (true);
    KorvaxProcessor& processor = *player->processor;
    std::array<float, vexatone::numSlots> defaults {};

    Rig()
    {
        AssistantSettings settings;
        settings.geminiHost = server.getAddress();
        settings.ollamaAddress = server.getAddress();
        settings.connectionTimeoutMs = 5000;
        processor.setAssistantSettings (settings);
        defaults = fuzzing::slotValuesOf (processor);
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return fuzzing::initialiseWith<Rig>();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& rig = fuzzing::rigOf<Rig>();
    auto& processor = rig.processor;

    // Every run starts from the same settings, so a saved crash repeats.
    for (auto slot : replySlots)
        processor.setSlotValue (slot, rig.defaults[(size_t) slot]);

    const auto useGemini = (data[0] & 1) != 0;
    processor.setApiKey (useGemini ? "fuzz-key" : "");
    rig.server.setReply ((data[0] & 2) != 0 ? 500 : 200, data + 1, size - 1);

    int numResults = 0;
    juce::String result;

    processor.requestParametersFromText ("a short broken hum", [&] (const juce::String& text)
                                         {
        ++numResults;
        result = text; });

    // The apply step and the result were posted to this, the message thread.
    const auto deadline = juce::Time::getMillisecondCounter() + replyWaitMs;

    while (numResults == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    check (numResults == 1, "the request did not report exactly once");
    check (result.isNotEmpty(), "the request reported an empty text");

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        const auto value = processor.getSlotValue (slot);
        check (std::isfinite (value), "a reply left a slot that is not a number");

        if (! isReplySlot (slot))
            check (value == rig.defaults[(size_t) slot], "a reply changed a slot outside the nine it may set");
    }

    // The failure texts: the prefix and why (an empty reply), or the prefix and the body as read.
    const juce::String prefix = useGemini ? "Gemini error: " : "Ollama error: ";
    // Read as the assistant reads it: from a stream's own (aligned) memory, not at data + 1.
    juce::MemoryOutputStream received;
    received.write (data + 1, size - 1);
    const auto body = received.toString();
    const auto failed = (body.isEmpty() && result.startsWith (prefix)) || result == prefix + body || result == prefix + "Gemini parse error: " + body;

    if (failed)
        for (auto slot : replySlots)
            check (processor.getSlotValue (slot) == rig.defaults[(size_t) slot], "a failed reply changed a slot");

    return 0;
}
