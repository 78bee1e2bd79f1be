// The parsed reply object, built straight from the input bytes (no HTTP, no JSON text), so the
// conversion of every kind of value to a slot runs thousands of times a second: numbers of any
// size, NaN and infinity, strings, booleans, nulls, arrays and objects, under the nine keys and
// others. Only the nine reply slots may change, to finite values their parameters hold.

#include "FuzzEnvironment.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using fuzzing::check;

constexpr std::array<const char*, 9> replyKeys { "glitchAmount", "glitchRate", "bitCrushDepth", "pitchShift", "metaFreq",
                                                 "metaResonance", "spatialFreq1", "spatialFreq2", "spatialWidth1" };
constexpr std::array<int, 9> replySlots { vexatone::Slot::amount, vexatone::Slot::rate, vexatone::Slot::crush,
                                          vexatone::Slot::pitch, vexatone::Slot::cutoff, vexatone::Slot::resonance,
                                          vexatone::Slot::bandFreq1, vexatone::Slot::bandFreq1 + 1,
                                          vexatone::Slot::bandWidth1 };

/** Reads the input front to back; past the end it yields zeros. */
class ByteReader
{
public:
    ByteReader (const uint8_t* d, size_t n) : data (d),
                                              size (n) {}

    bool isDone() const noexcept { return position >= size; }

    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    template <typename T>
    T value() noexcept
    {
        T result {};
        uint8_t bytes[sizeof (T)] {};

        for (auto& b : bytes)
            b = byte();

        std::memcpy (&result, bytes, sizeof (T));
        return result;
    }

    /** A string made as the assistant makes its reply text (a memory stream's toString), so
        its bytes are terminated as the real ones are. */
    juce::String text()
    {
        const auto length = (size_t) byte() % 24;
        juce::MemoryOutputStream raw;

        for (size_t i = 0; i < length; ++i)
            raw.writeByte ((char) byte());

        return raw.toString();
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

juce::var makeValue (ByteReader& in, int depth)
{
    switch (in.byte() % 12)
    {
        case 0: return {};
        case 1: return (in.byte() & 1) != 0;
        case 2: return in.value<int>();
        case 3: return in.value<juce::int64>();
        case 4: return in.value<double>();
        case 5: return std::numeric_limits<double>::quiet_NaN();
        case 6: return (in.byte() & 1) != 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        case 7: return (double) std::numeric_limits<float>::max() * (double) (in.byte() + 1);
        case 8: return in.text();
        case 9:
        {
            // Text a model might write in place of a number.
            static const char* words[] { "nan", "inf", "-inf", "1e400", "880", " 12abc", "0x10", "-0", "1e-320", "" };
            return juce::String (words[in.byte() % std::size (words)]);
        }
        case 10:
        {
            juce::Array<juce::var> items;

            if (depth < 3)
                for (int i = in.byte() % 4; --i >= 0;)
                    items.add (makeValue (in, depth + 1));

            return items;
        }
        default:
        {
            juce::DynamicObject::Ptr object = new juce::DynamicObject();

            if (depth < 3)
                object->setProperty (replyKeys[in.byte() % replyKeys.size()], makeValue (in, depth + 1));

            return object.get();
        }
    }
}

struct Rig
{
    std::unique_ptr<testing_support::ProcessorRig> player = fuzzing::makeRig (true);
    std::array<float, vexatone::numSlots> defaults = fuzzing::slotValuesOf (*player->processor);
};

bool isReplySlot (int slot)
{
    return std::find (replySlots.begin(), replySlots.end(), slot) != replySlots.end();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return fuzzing::initialiseWith<Rig>();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = fuzzing::rigOf<Rig>();
    auto& processor = *rig.player->processor;

    for (auto slot : replySlots)
        processor.setSlotValue (slot, rig.defaults[(size_t) slot]);

    ByteReader in (data, size);
    juce::var reply;

    // Mostly an object under the nine keys (and stray ones); sometimes another kind of value.
    if (in.byte() % 8 == 0)
    {
        reply = makeValue (in, 0);
    }
    else
    {
        juce::DynamicObject::Ptr object = new juce::DynamicObject();

        while (! in.isDone())
        {
            const auto keyIndex = in.byte() % (replyKeys.size() + 1);
            const juce::Identifier key (keyIndex < replyKeys.size() ? juce::String (replyKeys[keyIndex]) : "x" + in.text());

            // Replacing a value makes JUCE compare it with the old one as text, which is undefined
            // for a NaN double; JSON text never yields one, so that comparison is not the reply's.
            object->removeProperty (key);
            object->setProperty (key, makeValue (in, 1));
        }

        reply = object.get();
    }

    processor.applyAssistantReply (reply);

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        const auto value = processor.getSlotValue (slot);
        check (std::isfinite (value), "a reply left a slot that is not a finite number");

        if (! isReplySlot (slot))
            check (value == rig.defaults[(size_t) slot], "a reply changed a slot outside the nine it may set");
    }

    // The filters are rebuilt from these slots at the next block.
    fuzzing::checkPlaysFinite (*rig.player, 1);
    fuzzing::checkSlotsUsable (*rig.player);
    return 0;
}
