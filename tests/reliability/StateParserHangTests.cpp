// Saved states that send JUCE's XML parser into an endless loop: a processing instruction inside
// an element, followed by text. The parser skips the instruction as white space, sees text, rolls
// back to before the instruction to read the text, stops at its '<', and starts over. A damaged
// project file must not freeze the host on open; such a state changes nothing.

#include "common/StateBlob.h"
#include "engine/KorvaxProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using testing_support::stateBlobOf;

/** Restores on another thread and waits a bounded time, so a regression fails instead of
    hanging the test run (the stuck thread and its processor are then left behind). */
bool restoresWithin (const juce::MemoryBlock& blob, std::chrono::seconds limit, KorvaxProcessor*& processor)
{
    auto finished = std::make_shared<std::atomic<bool>> (false);
    auto* p = new KorvaxProcessor();

    std::thread ([p, blob, finished]
                 {
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        *finished = true; })
        .detach();

    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! *finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    processor = *finished ? p : nullptr;
    return *finished;
}
} // namespace

TEST (StateParserHang, ProcessingInstructionsInsideTheElementChangeNothing)
{
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const char* elements[] = {
        "<KorvaxState p5=\"0.25\"><?x?>a</KorvaxState>",
        "<KorvaxState p5=\"0.25\"> <?x y?> text </KorvaxState>",
        "<KorvaxState p5=\"0.25\"><inner><?pi?>text</inner></KorvaxState>",
        "<KorvaxState p5=\"0.25\"/><?x?>a",
        "<KorvaxState p5=\"0.25\" apiKey=\"k\"> <?xml version=\"1.0\" encoding=\"UTF-8\"?> p3=\"7\"</KorvaxState>",
    };

    // The processor holds its buffers inline (megabytes): always on the heap.
    const auto untouched = std::make_unique<KorvaxProcessor>();

    for (auto* element : elements)
    {
        SCOPED_TRACE (element);
        KorvaxProcessor* processor = nullptr;
        ASSERT_TRUE (restoresWithin (stateBlobOf (declaration + element), std::chrono::seconds (20), processor))
            << "the restore did not return";

        for (int slot = 0; slot < vexatone::numSlots; ++slot)
            EXPECT_EQ (processor->getSlotValue (slot), untouched->getSlotValue (slot)) << "slot " << slot;

        EXPECT_TRUE (processor->getApiKey().isEmpty());
        delete processor;
    }
}

TEST (StateParserHang, AGoodStateStillRestoresAfterwards)
{
    auto source = std::make_unique<KorvaxProcessor>();
    source->setSlotValue (vexatone::Slot::pitch, -5.0f);
    source->setSlotValue (vexatone::Slot::autoTriggerEnable, 1.0f);
    juce::MemoryBlock good;
    source->getStateInformation (good);

    auto target = std::make_unique<KorvaxProcessor>();
    const auto bad = stateBlobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaxState p3=\"3\"><?x?>a</KorvaxState>");
    target->setStateInformation (bad.getData(), (int) bad.getSize());
    EXPECT_EQ (target->getSlotValue (vexatone::Slot::pitch), 0.0f);

    target->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (target->getSlotValue (vexatone::Slot::pitch), -5.0f);
    EXPECT_EQ (target->getSlotValue (vexatone::Slot::autoTriggerEnable), 1.0f);
}
