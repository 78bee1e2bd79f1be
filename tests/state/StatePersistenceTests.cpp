/*
 * Saves and restores the processor's state through the two calls a host uses, and checks which
 * slots, parameters and key come out the other side. The blobs come either from a real processor
 * through stateOf or byte by byte from the blobFrom helpers, and restore feeds both kinds back in.
 * Snapshot compares a processor before and after a blob that must change nothing. A restore works
 * on top of what the processor already holds, so the tests fill it with known values first. The
 * last tests also run audio, to see that restored values survive processing and reach the sound.
 */
#include "engine/KorvaxProcessor.h"
#include "services/KeyProtection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vexatone;

// Processors live on the heap: their fixed buffers take several megabytes, too much for a stack.

/** Read access to the meta filter, to see whether a restore touched it. */
class KorvaxProcessorTestAccess
{
public:
    // Returns a reference into the processor, so it is good only while the processor lives. A test
    // that compares before and after must copy what it reads.
    static const MetaFilter& metaFilter (const KorvaxProcessor& p) { return p.metaFilter; }
};

namespace
{
void writeLittleEndian (void* destination, juce::uint32 value)
{
    // Leaves the value alone on a little-endian machine and swaps it elsewhere, so the bytes in
    // the blob are the same everywhere.
    const auto bytes = juce::ByteOrder::swapIfBigEndian (value);
    // Copied bytewise because the destination is a spot inside a blob, with no promise of
    // alignment for a 32-bit store.
    std::memcpy (destination, &bytes, sizeof (bytes));
}

// Starts with "AIza" so that a test can search a blob for that prefix alone, and so notice a key
// that is only partly hidden.
const juce::String storedKey { "AIzaStateTestKey-9876543210" };

/** A value inside each parameter's range, different for every slot and away from the defaults;
    arbitrary numbers for the slots without a parameter. */
float sampleValueForSlot (int slot)
{
    // A choice needs a whole number: a fraction would be cut on restore and the round trip could
    // not compare equal.
    if (slot == Slot::mode)
        return 3.0f;
    if (slot == Slot::freeze || slot == Slot::reverse)
        return 1.0f;

    // The fraction of the range grows with the slot: slot 0 sits at 0.13, slot 10 at 0.34. It
    // stays below 1 up to slot 41 (0.991); slot 42 would give 1.012 and leave the range, so the
    // step must shrink if parameters are ever added there.
    for (const auto& spec : parameterSpecs)
        if (spec.slot == slot)
            return spec.minValue + (spec.maxValue - spec.minValue) * (0.13f + 0.021f * (float) slot);

    // Counts from slot + 1 so that slot 0 does not get 0, which would look like an unset value.
    return 0.1234567f * (float) (slot + 1);
}

void setEverySlot (KorvaxProcessor& p)
{
    for (int i = 0; i < numSlots; ++i)
        p.setSlotValue (i, sampleValueForSlot (i));
}

// The length field is passed apart from the text so that a test can make the two disagree. The
// blob is always 9 bytes longer than the text: 4 of magic, 4 of length, 1 closing zero.
juce::MemoryBlock blobFromText (const juce::String& text, juce::uint32 lengthField)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // JUCE's writeInt is little-endian, which matches the order the length is read in.
    out.writeInt ((int) lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // getNumBytesAsUTF8 does not count the terminator, so the closing zero is written on its own
    // and stays outside the length.
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blobFromText (const juce::String& text)
{
    return blobFromText (text, (juce::uint32) text.getNumBytesAsUTF8());
}

/** A blob whose text is exactly these raw bytes, valid UTF-8 or not. */
juce::MemoryBlock blobFromRawText (const std::string& raw)
{
    // Takes size and bytes from the std::string, so a zero in the middle is written and counted. A
    // juce::String would end at that zero and could not carry malformed UTF-8 through unchanged.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) raw.size());
    out.write (raw.data(), raw.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (KorvaxProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (KorvaxProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** Everything a restore may change: every slot's bits, every parameter, the key. */
struct Snapshot
{
    // Compared as bits, not as floats: a NaN then equals itself, and a change from 0 to -0 is
    // still seen.
    std::array<juce::uint32, numSlots> slotBits {};
    std::array<float, numSlots> parameterValues {};
    juce::String key;

    static Snapshot of (const KorvaxProcessor& p)
    {
        Snapshot s;

        for (int i = 0; i < numSlots; ++i)
        {
            const auto v = p.getSlotValue (i);
            std::memcpy (&s.slotBits[(size_t) i], &v, sizeof (v));

            // Slots without a parameter keep the initial 0 here on both sides, so they never
            // decide the comparison. The others hold the host's normalised value, which could
            // drift from the slot if a restore updated only one of them.
            if (auto* parameter = p.getParameterForSlot (i))
                s.parameterValues[(size_t) i] = parameter->getValue();
        }

        s.key = p.getApiKey();
        return s;
    }

    bool operator== (const Snapshot& other) const
    {
        return slotBits == other.slotBits && parameterValues == other.parameterValues && key == other.key;
    }
};

// The samples before start are left out so that a filter's settling does not count. Start must be
// below the number of samples, or the division at the end is by zero.
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    double sum = 0.0;

    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return std::sqrt (sum / (buffer.getNumSamples() - start));
}

/** Plays a 5 kHz sine of amplitude 0.5 through the processor, in blocks of 256. */
juce::AudioBuffer<float> renderSine (KorvaxProcessor& p, int numSamples, double& phase)
{
    // The phase belongs to the caller and carries on between calls, so a second render continues
    // the tone without a jump, which would add a click to the measurement.
    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += 256)
    {
        const auto n = std::min (256, numSamples - start);
        // The last block may be shorter: 9600 samples are 37 blocks of 256 and one of 128. The
        // final argument keeps the allocated memory when the block shrinks.
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) (0.5 * std::sin (phase));
            // Needs a sample rate above zero, so the processor has to be prepared before
            // rendering. At 48 kHz the step is about 0.654 radians.
            phase += juce::MathConstants<double>::twoPi * 5000.0 / p.getCurrentSampleRate();
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        // Works in place: the block holds the input before this call and the output after it.
        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

void processSilence (KorvaxProcessor& p, int numBlocks)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        // Cleared on each round, because the block still holds the output of the last one and
        // would feed it back in as input.
        block.clear();
        p.processBlock (block, midi);
    }
}
} // namespace

TEST (StatePersistence, EverySlotAndTheKeyRoundTrip)
{
    auto sourceOwner = std::make_unique<KorvaxProcessor>();
    auto& source = *sourceOwner;
    setEverySlot (source);
    source.setApiKey (storedKey);

    const auto blob = stateOf (source);

    // The layout hosts store: magic, text length, one line of XML, a zero byte.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    // The 9 bytes outside the text are the magic, the length field itself and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // Reads the blob with JUCE's own helper, which ties the format to the one JUCE writes for
    // plug-in states.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorvaxState");
    // The slots, the version, the program the sound came from (no user preset here), the key.
    ASSERT_EQ (xml->getNumAttributes(), numSlots + 3);

    // Checks position as well as name, so the slots must be written first and in ascending order.
    for (int i = 0; i < numSlots; ++i)
        EXPECT_EQ (xml->getAttributeName (i), "p" + juce::String (i));

    EXPECT_EQ (xml->getAttributeName (numSlots), "version");
    EXPECT_EQ (xml->getIntAttribute ("version"), vexatone::currentStateVersion);
    EXPECT_EQ (xml->getAttributeName (numSlots + 1), "program");
    EXPECT_EQ (xml->getAttributeName (numSlots + 2), "apiKey");

    auto restoredOwner = std::make_unique<KorvaxProcessor>();
    auto& restored = *restoredOwner;
    restore (restored, blob);

    for (int i = 0; i < numSlots; ++i)
    {
        SCOPED_TRACE ("slot " + juce::String (i));
        // Exact equality: the text in the XML must carry enough digits to give back the very same
        // float.
        EXPECT_EQ (restored.getSlotValue (i), source.getSlotValue (i));

        if (auto* parameter = restored.getParameterForSlot (i))
        {
            EXPECT_EQ (parameter->getValue(), source.getParameterForSlot (i)->getValue());
        }
    }

    // Compared inside EXPECT_TRUE, so a failure prints the expression and not the key.
    EXPECT_TRUE (restored.getApiKey() == storedKey);

    // A state saved without a key must also remove one the processor already had, or a project
    // would open with the key of the project before it.
    auto keylessOwner = std::make_unique<KorvaxProcessor>();
    auto& keyless = *keylessOwner;
    auto fromKeylessOwner = std::make_unique<KorvaxProcessor>();
    auto& fromKeyless = *fromKeylessOwner;
    fromKeyless.setApiKey ("AIzaStale");
    restore (fromKeyless, stateOf (keyless));
    EXPECT_TRUE (fromKeyless.getApiKey().isEmpty());
}

TEST (StatePersistence, TheBlobHoldsNoPlainKey)
{
    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    p.setApiKey (storedKey);

    const auto blob = stateOf (p);
    // Skips the 8 bytes of magic and length; taking 9 off the size also drops the closing zero.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);

    EXPECT_FALSE (text.contains (storedKey));
    EXPECT_FALSE (text.contains ("AIza"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (KeyProtection::isProtectedForm (xml->getStringAttribute ("apiKey")));

    // A state saved before keys were protected still loads, and is protected when saved again.
    auto oldOwner = std::make_unique<KorvaxProcessor>();
    auto& old = *oldOwner;
    restore (old, blobFromText ("<KorvaxState p0=\"0.5\" apiKey=\"AIzaOldPlain\"/>"));
    EXPECT_TRUE (old.getApiKey() == "AIzaOldPlain");
    // Saving again is what moves an old plain key into the protected form; loading alone leaves
    // the host's stored copy as it was.
    const auto resaved = stateOf (old);
    EXPECT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (resaved.getData()) + 8, (int) resaved.getSize() - 9).contains ("AIzaOldPlain"));
}

TEST (StatePersistence, SavesOfAnUnchangedProjectAreTheSameBytes)
{
    // Hosts compare states to mark projects as modified, and preset files live in version
    // control: with a key set, saving twice, or in a second instance restored from the first,
    // must give the very same blob.
    auto firstOwner = std::make_unique<KorvaxProcessor>();
    auto& first = *firstOwner;
    setEverySlot (first);
    first.setApiKey (storedKey);

    const auto saved = stateOf (first);
    // Protecting the key must therefore give the same text each time: a fresh random value or a
    // time in the blob would break this.
    EXPECT_TRUE (saved == stateOf (first));

    auto secondOwner = std::make_unique<KorvaxProcessor>();
    restore (*secondOwner, saved);
    EXPECT_TRUE (stateOf (*secondOwner) == saved);

    // Another key is another blob.
    secondOwner->setApiKey (storedKey + "2");
    // Shows that the equalities above mean something: the key does influence the bytes.
    EXPECT_FALSE (stateOf (*secondOwner) == saved);
}

TEST (StatePersistence, UnusableBlobsChangeNothing)
{
    auto referenceOwner = std::make_unique<KorvaxProcessor>();
    auto& reference = *referenceOwner;
    setEverySlot (reference);
    reference.setApiKey (storedKey);
    const auto valid = stateOf (reference);

    // Each helper works on a copy, so valid stays intact for the other cases.
    auto withByte = [&valid] (size_t index, char value)
    {
        auto b = valid;
        static_cast<char*> (b.getData())[index] = value;
        return b;
    };

    auto withLength = [&valid] (juce::uint32 length)
    {
        auto b = valid;
        // Replaces only bytes 4 to 7 and leaves the text whole, so the length field alone makes
        // the blob unusable.
        writeLittleEndian (juce::addBytesToPointer (b.getData(), 4), length);
        return b;
    };

    // Two of these are easy to misread. The shortened length is size - 20 where the true one is
    // size - 9, so the last 11 bytes of the XML are cut off. In the zero byte case the length
    // counts all 24 bytes, but the text ends at the zero after 21, before the element is closed.
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withByte (0, 'W') },
        { "length 0", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "other tag", blobFromText ("<OtherState p0=\"0.9\" apiKey=\"\"/>") },
        { "not XML", blobFromText ("p0=0.9") },
        { "unclosed element", blobFromText ("<KorvaxState p0=\"0.9\"") },
        { "cut inside a value", blobFromText ("<KorvaxState p0=\"0.9\" p1=\"0.") },
        { "length field shorter than the text", withLength ((juce::uint32) valid.getSize() - 20) },
        { "text cut by a zero byte", blobFromRawText (std::string ("<KorvaxState p0=\"0.9\"", 21) + '\0' + "/>") },
        { "invalid UTF-8: bare continuation byte", blobFromRawText ("<KorvaxState p0=\"0.9\" p1=\"\x80\"/>") },
        { "invalid UTF-8: lead byte before a quote", blobFromRawText ("<KorvaxState p0=\"0.9\" p1=\"\xc3\"/>") },
        { "invalid UTF-8: truncated at the end", blobFromRawText ("<KorvaxState p0=\"0.9\"/>\xf0\x9f") },
        { "invalid UTF-8: unterminated quote", blobFromRawText ("<KorvaxState p0=\"0.9\" p1=\"\xe2\x82") },
        { "invalid UTF-8: 0xff", blobFromRawText ("<KorvaxState p0=\"\xff\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        // Starts from non-default values and a key, so a blob that reset the processor would be
        // noticed as well as one that was partly applied.
        restore (p, valid);
        const auto before = Snapshot::of (p);

        restore (p, c.blob);
        EXPECT_TRUE (Snapshot::of (p) == before);
    }

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    const auto before = Snapshot::of (p);
    // The size is positive, so only a check of the pointer itself can turn this call away. Here
    // the processor still has its defaults.
    p.setStateInformation (nullptr, 100);
    EXPECT_TRUE (Snapshot::of (p) == before);
}

TEST (StatePersistence, UsableBlobsRestoreWhatTheyHold)
{
    auto referenceOwner = std::make_unique<KorvaxProcessor>();
    auto& reference = *referenceOwner;
    setEverySlot (reference);
    const auto valid = stateOf (reference);

    const juce::String element { "<KorvaxState p0=\"0.9\" p1=\"5\"/>" };
    // The largest positive int as length, far past the real end: the restore has to stop at the
    // bytes it was given and still use them.
    auto oversized = blobFromText (element, 0x7fffffffu);

    // Both processors handed to check have taken the valid state; only restored then gets the
    // case's blob. So fresh shows what a slot held before, not the defaults.
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        std::function<void (const KorvaxProcessor& restored, const KorvaxProcessor& fresh)> check;
    };

    const Case cases[] = {
        { "length field larger than the bytes present", oversized,
          [] (auto& r, auto&)
          { EXPECT_FLOAT_EQ (r.getSlotValue (0), 0.9f); EXPECT_FLOAT_EQ (r.getSlotValue (1), 5.0f); } },
        { "tag in other letter case", blobFromText ("<korvaxSTATE p0=\"0.9\"/>"),
          [] (auto& r, auto&)
          { EXPECT_FLOAT_EQ (r.getSlotValue (0), 0.9f); } },
        { "only p5, in a state of this version", blobFromText ("<KorvaxState p5=\"1234.5\" version=\"2\"/>"),
          [] (auto& r, auto& f)
          {
              for (int i = 0; i < numSlots; ++i)
              {
                  // A slot the state does not mention keeps the value it had. The key differs:
                  // without an apiKey attribute it is cleared.
                  if (i != 5)
                  {
                      EXPECT_EQ (r.getSlotValue (i), f.getSlotValue (i)) << "slot " << i;
                  }
              }

              EXPECT_FLOAT_EQ (r.getSlotValue (5), 1234.5f);
              EXPECT_TRUE (r.getApiKey().isEmpty());
          } },
        // A state without a version predates the slots from 36 on: they take what the table
        // gives such a state (hold off, so the old timed events play), the others are kept.
        { "only p5, in a state from before versions", blobFromText ("<KorvaxState p5=\"1234.5\"/>"),
          [] (auto& r, auto& f)
          {
              for (int i = 0; i < numSlots; ++i)
              {
                  const auto& spec = vexatone::slotSpecFor (i);

                  // Asks the table rather than a fixed slot number, so slots added with a later
                  // version are covered too. They must not keep the value from the valid state.
                  if (spec.sinceVersion > 1)
                  {
                      EXPECT_EQ (r.getSlotValue (i), spec.olderStateDefault) << "slot " << i;
                  }
                  else if (i != 5)
                  {
                      EXPECT_EQ (r.getSlotValue (i), f.getSlotValue (i)) << "slot " << i;
                  }
              }

              EXPECT_EQ (r.getSlotValue (Slot::noteHold), 0.0f);
              EXPECT_FLOAT_EQ (r.getSlotValue (5), 1234.5f);
          } },
        { "p2 not a number", blobFromText ("<KorvaxState p2=\"loud\"/>"),
          [] (auto& r, auto&)
          {
              // Text that is no number reads as 0 and is still applied, in the slot and in the
              // parameter; the earlier value is not kept.
              EXPECT_EQ (r.getSlotValue (Slot::crush), 0.0f);
              EXPECT_EQ (r.getParameterForSlot (Slot::crush)->getValue(), 0.0f);
          } },
        { "non-finite numbers read as 0", blobFromText ("<KorvaxState p12=\"nan\" p17=\"-inf\" p33=\"1e999\"/>"),
          [] (auto& r, auto&)
          {
              EXPECT_EQ (r.getSlotValue (Slot::cutoff), 0.0f);
              // The parameter is only asked to be finite, since the 0 in the slot need not lie
              // inside its range.
              EXPECT_TRUE (std::isfinite (r.getParameterForSlot (Slot::cutoff)->getValue()));
              EXPECT_EQ (r.getSlotValue (Slot::gain), 0.0f);
              EXPECT_EQ (r.getSlotValue (Slot::filterOn), 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto freshOwner = std::make_unique<KorvaxProcessor>();
        auto& fresh = *freshOwner;
        auto restoredOwner = std::make_unique<KorvaxProcessor>();
        auto& restored = *restoredOwner;
        restore (fresh, valid);
        restore (restored, valid);
        // Set after the valid state, which holds no key and would clear it again. This gives the
        // key checks something to remove.
        restored.setApiKey (storedKey);

        restore (restored, c.blob);
        c.check (restored, fresh);
    }
}

TEST (StatePersistence, RestoredValuesOutlastTheNextBlocksAndReachTheHost)
{
    struct ParameterLog final : juce::AudioProcessorListener
    {
        // Last normalised value by parameter index. A parameter the host was never told about has
        // no entry, and at() then throws and fails the test.
        std::map<int, float> lastValue;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { lastValue[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    p.prepareToPlay (48000.0, 512);
    // Runs blocks before the restore so that the processor is already working with its old values;
    // those are what later blocks might write back over the restored ones.
    processSilence (p, 4);

    ParameterLog log;
    p.addListener (&log);
    restore (p, blobFromText ("<KorvaxState p0=\"0.8\" p18=\"3.9\" p20=\"1\" p24=\"500\"/>"));
    processSilence (p, 4);
    // Detached by hand because log is declared after the processor and is destroyed first.
    p.removeListener (&log);

    EXPECT_FLOAT_EQ (p.getSlotValue (Slot::amount), 0.8f);
    // The state says 3.9: a mode is cut to a whole number, not rounded up to 4.
    EXPECT_EQ (p.getSlotValue (Slot::mode), 3.0f);
    EXPECT_EQ (p.getSlotValue (Slot::freeze), 1.0f);
    EXPECT_FLOAT_EQ (p.getSlotValue (Slot::grainTime), 500.0f);

    auto indexOf = [&p] (int slot)
    { return p.getParameterForSlot (slot)->getParameterIndex(); };
    EXPECT_FLOAT_EQ (log.lastValue.at (indexOf (Slot::amount)), 0.8f);
    // The host sees the mode on a scale of 0 to 1, with 5 as the highest choice, so mode 3 is 0.6.
    EXPECT_FLOAT_EQ (log.lastValue.at (indexOf (Slot::mode)), 3.0f / 5.0f);
    EXPECT_FLOAT_EQ (log.lastValue.at (indexOf (Slot::freeze)), 1.0f);
}

TEST (StatePersistence, RestoredAutoTriggerStaysOnUntilTheNextRestore)
{
    // Runs 100 blocks of 441 samples, one second at 44.1 kHz. It counts the blocks that end with
    // an event active, so one long event counts many times.
    auto eventsSeenInOneSecond = [] (KorvaxProcessor& p)
    {
        juce::AudioBuffer<float> block (2, 441);
        juce::MidiBuffer midi;
        int blocksWithEvent = 0;

        for (int b = 0; b < 100; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
            blocksWithEvent += p.getGlitchEngine().isEventActive() ? 1 : 0;
        }

        return blocksWithEvent;
    };

    auto pOwner = std::make_unique<KorvaxProcessor>();
    auto& p = *pOwner;
    // A fixed seed makes the random events the same on each run, so the counts below cannot fail
    // by chance.
    p.setRandomSeed (7);
    p.prepareToPlay (44100.0, 441);

    // Full amount at 10 Hz: about ten random events per second once auto-trigger is on.
    restore (p, blobFromText ("<KorvaxState p0=\"1\" p1=\"10\"/>"));
    EXPECT_EQ (eventsSeenInOneSecond (p), 0);

    // Names only the switch: amount and rate stay at the 1 and 10 Hz of the restore before.
    restore (p, blobFromText ("<KorvaxState p34=\"1\"/>"));
    EXPECT_GT (eventsSeenInOneSecond (p), 0);
    // A second second of audio: the switch must not fall back after the first blocks.
    EXPECT_GT (eventsSeenInOneSecond (p), 0);
    EXPECT_EQ (p.getSlotValue (Slot::autoTriggerEnable), 1.0f);

    restore (p, blobFromText ("<KorvaxState p34=\"0\"/>"));
    // This second is thrown away, so an event still sounding when the switch went off can end
    // before the count.
    eventsSeenInOneSecond (p);
    EXPECT_EQ (eventsSeenInOneSecond (p), 0);
}

TEST (StatePersistence, RestoredFilterSettingsApplyOnlyOnceFiltersArePrepared)
{
    // Meta filter on, low-pass at 200 Hz: a 5 kHz tone falls by about 56 dB (second order).
    const auto lowPass200 = blobFromText ("<KorvaxState p33=\"1\" p16=\"0\" p12=\"200\" p13=\"0.707\"/>");
    double phase = 0.0;

    {
        SCOPED_TRACE ("restored before prepareToPlay");
        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        // Kept as a copy; a reference would follow the filter and always compare equal.
        const auto before = KorvaxProcessorTestAccess::metaFilter (p).getCoefficients();

        restore (p, lowPass200);
        EXPECT_EQ (KorvaxProcessorTestAccess::metaFilter (p).getCoefficients(), before);

        p.prepareToPlay (48000.0, 256);
        const auto out = renderSine (p, 9600, phase);
        // The first 4800 samples are for settling. The input's level is 0.5 / sqrt(2), about
        // 0.354, and the limit is a hundredth of it, 40 dB down; the expected 56 dB leaves about
        // 0.0006, well below 0.0035.
        EXPECT_LT (rms (out, 0, 4800), 0.01 * 0.5 / std::sqrt (2.0));
    }

    {
        SCOPED_TRACE ("restored while prepared");
        auto pOwner = std::make_unique<KorvaxProcessor>();
        auto& p = *pOwner;
        p.prepareToPlay (48000.0, 256);
        restore (p, blobFromText ("<KorvaxState p33=\"1\" p16=\"0\" p12=\"20000\"/>"));
        // With the filter open at 20 kHz the tone keeps over 80 percent of its level, so the drop
        // measured next comes from the second restore.
        EXPECT_GT (rms (renderSine (p, 4800, phase), 0, 2400), 0.8 * 0.5 / std::sqrt (2.0));

        // No prepareToPlay follows, so the new cutoff has to reach the filter while it runs.
        restore (p, lowPass200);
        EXPECT_LT (rms (renderSine (p, 9600, phase), 0, 4800), 0.01 * 0.5 / std::sqrt (2.0));
    }
}
