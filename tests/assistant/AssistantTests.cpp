/*
 * Sends assistant requests from a real processor to a local server and checks three things: the
 * bytes the server received, the text handed to the callback, and the slot values at that moment.
 * The fixture gives both services the same server address, so the API key decides which request
 * format and reply format a test exercises. A test sets the server's reply and any limits first,
 * then calls ask(), which pumps the message loop until the callback has run. The later tests stop
 * or destroy the processor while work is pending and check that threads end and callbacks stay
 * silent. They count threads through /proc, so they depend on Linux.
 */
#include "common/ClosedPort.h"
#include "common/LoopbackServer.h"
#include "common/SilentListener.h"

#include "engine/KorvaxProcessor.h"
#include "services/AssistantPrompt.h"
#include "services/AssistantSettings.h"
#include "services/AssistantWorker.h"
#include "tests/common/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using testing_support::pumpFor;
using testing_support::pumpUntil;
using SlotValues = std::map<int, float>;

constexpr const char* geminiPath = "/v1beta/models/gemini-1.5-flash:generateContent";
constexpr const char* ollamaPath = "/api/generate";

/** The nine slots a reply can set, each at a value that no reply below asks for. */
const SlotValues startValues { { 0, 0.1f }, { 1, 2.0f }, { 2, 0.2f }, { 3, 2.0f }, { 4, 300.0f }, { 5, 900.0f }, { 8, 0.3f }, { 12, 500.0f }, { 13, 1.0f } };

// Overlays a few slots on a copy of the start values. { { 0, 0.8f }, { 3, -5.0f } } gives nine
// entries, seven of them still at their start value, so comparing with the result also proves that
// a reply left the other slots alone.
SlotValues withChanges (SlotValues changes)
{
    auto values = startValues;

    for (const auto& [slot, value] : changes)
        values[slot] = value;

    return values;
}

SlotValues readSlots (const KorvaxProcessor& processor)
{
    SlotValues values;

    // Takes its keys from startValues, so a slot added there is read and compared without a change
    // here.
    for (const auto& entry : startValues)
        values[entry.first] = processor.getSlotValue (entry.first);

    return values;
}

void expectSlots (const SlotValues& actual, const SlotValues& expected)
{
    // Walks the expected slots and looks each up with at(). If the callback never ran, the actual
    // map is empty and at() throws, so the test fails instead of passing on nothing.
    for (const auto& [slot, value] : expected)
        EXPECT_FLOAT_EQ (actual.at (slot), value) << "slot " << slot;
}

/** Lines joined as JUCE's JSON writer joins them. */
juce::String crlfLines (std::initializer_list<const char*> lines)
{
    juce::StringArray array;

    for (auto* line : lines)
        array.add (line);

    // The separator goes between lines and not after the last, so the expected body ends at its
    // closing brace.
    return array.joinIntoString ("\r\n");
}

// Wraps model text in the reply format of the Ollama service. JSON::toString adds the quotes and
// escapes the text, so an object inside it, such as {"a": 1}, travels as a string and has to be
// parsed a second time by the receiver.
juce::String ollamaReply (const juce::String& modelText)
{
    return "{\"model\": \"gemma4:31b\", \"response\": " + juce::JSON::toString (modelText) + ", \"done\": true}";
}

// The same for Gemini, where the text lies deeper: candidates[0].content.parts[0].text. The
// failure rows further down break this path at different depths.
juce::String geminiReply (const juce::String& modelText)
{
    return "{\"candidates\": [{\"content\": {\"parts\": [{\"text\": " + juce::JSON::toString (modelText)
           + "}], \"role\": \"model\"}, \"finishReason\": \"STOP\"}]}";
}

struct Outcome
{
    int numCallbacks = 0;
    juce::String text;
    // Empty until the callback has run.
    SlotValues slotsAtCallback;
};

class AssistantExchange : public ::testing::Test
{
protected:
    // Also called directly by the table test to start a row afresh: assigning the new processor
    // destroys the old one, and every slot returns to its start value.
    void SetUp() override
    {
        processor = std::make_unique<KorvaxProcessor>();
        // The 5 s limit is shorter than the 15 s that ask() waits, so a silent server shows up as
        // an error text and not as a missing callback.
        pointAt (server.getAddress(), 5000);

        for (const auto& [slot, value] : startValues)
            processor->setSlotValue (slot, value);
    }

    // Replaces the whole settings object, so fields not named here go back to their defaults. A
    // test that doesn't pass a total limit gets the default one.
    void pointAt (const juce::String& address, int timeoutMs, int totalTimeoutMs = AssistantSettings().totalTimeoutMs)
    {
        AssistantSettings settings;
        settings.geminiHost = address;
        settings.ollamaAddress = address;
        settings.connectionTimeoutMs = timeoutMs;
        settings.totalTimeoutMs = totalTimeoutMs;
        processor->setAssistantSettings (settings);
    }

    /** Asks through the processor's worker and pumps the message loop until the callback. */
    Outcome ask (const juce::String& description)
    {
        // Shared with the callback, which may still run after ask() has given up waiting; a local
        // variable would be gone by then.
        auto outcome = std::make_shared<Outcome>();
        auto* owner = processor.get();

        processor->askAssistant (description,
                                 [outcome, owner] (const juce::String& text)
                                 {
                                     ++outcome->numCallbacks;
                                     outcome->text = text;
                                     // Read here: the values must be in place before the callback.
                                     outcome->slotsAtCallback = readSlots (*owner);
                                 });

        // If the wait runs out, the count stays 0 and the caller's check for exactly one callback
        // fails.
        pumpUntil ([&]
                   { return outcome->numCallbacks > 0; },
                   15000);
        pumpFor (30); // a second callback would arrive right behind the first
        // Copied after the extra pumping, so that a second callback is included in the count.
        return *outcome;
    }

    LoopbackServer server;
    std::unique_ptr<KorvaxProcessor> processor;
};
} // namespace

//==============================================================================
TEST (AssistantPrompt, IsTheFixedTextWithTheDescriptionAndEveryKeyWithItsRange)
{
    // What the language model has always been asked, byte for byte: the key list is generated
    // from the parameter table, so a range changed there shows up here.
    const std::string expected =
        "You are a DSP plugin assistant. Create parameters for: 'dusty \"tape\" wobble'. Reply ONLY with a "
        "valid JSON object. Keys: glitchAmount (0-1), glitchRate (0.1-10), bitCrushDepth (0-1), pitchShift "
        "(-12 to 12), metaFreq (20-20000), metaResonance (0.1-10), spatialFreq1 (20-20000), spatialFreq2 "
        "(20-20000), spatialWidth1 (0-1).";

    // The quotes in the description go into the prompt unescaped. Escaping belongs to the JSON
    // body, which the next test checks.
    EXPECT_EQ (vexatone::makeAssistantPrompt ("dusty \"tape\" wobble").toStdString(), expected);
}

TEST_F (AssistantExchange, OllamaGetsThePromptAsJsonAndItsReplySetsTheNamedSlots)
{
    // The object is surrounded by prose: it must be found inside the text, while the callback
    // still receives the whole sentence.
    server.setReply (200, ollamaReply ("Here you go: {\"glitchAmount\": 0.8, \"pitchShift\": -5} Enjoy!"));

    const auto outcome = ask ("a \"wobbly\" pad\nwith 'air'");

    const auto requests = server.getRequests();
    // Stops the test here if nothing arrived, because the lines below index the first request.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, ollamaPath);
    EXPECT_EQ (requests[0].query, "");
    EXPECT_EQ (requests[0].contentType, "application/json");
    // Compared as exact text. The double quotes and the line break of the description must arrive
    // as \" and \n, while the apostrophes stay as they are.
    EXPECT_EQ (requests[0].body, crlfLines ({ "{",
                                              R"(  "model": "gemma4:31b",)",
                                              R"(  "prompt": "You are a DSP plugin assistant. Create parameters for: 'a \"wobbly\" pad\nwith 'air''. Reply ONLY with a valid JSON object. Keys: glitchAmount (0-1), glitchRate (0.1-10), bitCrushDepth (0-1), pitchShift (-12 to 12), metaFreq (20-20000), metaResonance (0.1-10), spatialFreq1 (20-20000), spatialFreq2 (20-20000), spatialWidth1 (0-1).",)",
                                              R"(  "stream": false)",
                                              "}" }));

    // Parsing the body again shows that the escaping is reversible and that stream is a real
    // boolean, not the string "false".
    const auto body = juce::JSON::parse (requests[0].body);
    EXPECT_TRUE (body["stream"].isBool());
    EXPECT_TRUE (body["prompt"].toString().contains ("'a \"wobbly\" pad\nwith 'air''"));

    EXPECT_EQ (outcome.numCallbacks, 1);
    EXPECT_EQ (outcome.text, "Here you go: {\"glitchAmount\": 0.8, \"pitchShift\": -5} Enjoy!");
    expectSlots (outcome.slotsAtCallback, withChanges ({ { 0, 0.8f }, { 3, -5.0f } }));
}

TEST_F (AssistantExchange, GeminiGetsTheKeyInTheQueryAndItsReplySetsTheNamedSlots)
{
    // Holds only characters that a URL query may carry unescaped, so the key must arrive
    // unchanged. The next test covers the ones that need escaping.
    processor->setApiKey ("AIzaSyA-test_key.42~");
    // Names all nine keys, in a different order from the prompt, plus one that doesn't exist.
    // Values must be matched by name, and the unknown key must have no effect.
    server.setReply (200, geminiReply ("{\"metaFreq\": 2500, \"metaResonance\": 4, \"spatialFreq1\": 150, "
                                       "\"spatialFreq2\": 1200, \"spatialWidth1\": 0.9, \"glitchRate\": 6, "
                                       "\"bitCrushDepth\": 0.5, \"glitchAmount\": 0.7, \"pitchShift\": 7, \"unknown\": 3}"));

    const auto outcome = ask ("bright");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, geminiPath);
    EXPECT_EQ (requests[0].query, "key=AIzaSyA-test_key.42~");
    EXPECT_EQ (requests[0].contentType, "application/json");
    // The prompt is nested as contents[0].parts[0].text, and the body has no model or stream
    // member: the model is part of the path instead.
    EXPECT_EQ (requests[0].body, crlfLines ({ "{",
                                              R"(  "contents": [)",
                                              R"(    {)",
                                              R"(      "parts": [)",
                                              R"(        {)",
                                              R"(          "text": "You are a DSP plugin assistant. Create parameters for: 'bright'. Reply ONLY with a valid JSON object. Keys: glitchAmount (0-1), glitchRate (0.1-10), bitCrushDepth (0-1), pitchShift (-12 to 12), metaFreq (20-20000), metaResonance (0.1-10), spatialFreq1 (20-20000), spatialFreq2 (20-20000), spatialWidth1 (0-1).")",
                                              R"(        })",
                                              R"(      ])",
                                              R"(    })",
                                              R"(  ])",
                                              "}" }));

    // Every slot changes in this test, so the expected values are written out in full instead of
    // going through withChanges().
    EXPECT_EQ (outcome.numCallbacks, 1);
    // clang-format off
    expectSlots (outcome.slotsAtCallback, { { 0, 0.7f }, { 1, 6.0f }, { 2, 0.5f }, { 3, 7.0f }, { 4, 150.0f },
                                            { 5, 1200.0f }, { 8, 0.9f }, { 12, 2500.0f }, { 13, 4.0f } });
    // clang-format on
}

TEST_F (AssistantExchange, TheKeyChoosesTheServiceAndCannotAlterTheRequest)
{
    struct Row
    {
        const char* key;
        const char* path;
        const char* query;
    };

    // A single space still counts as a key and is sent as %20, so keys are not trimmed. In the
    // last row, & and = could add a parameter, # could cut the query off and / could look like a
    // path; each must arrive percent-encoded while the dots stay plain.
    const Row rows[] = {
        { "", ollamaPath, "" },
        { " ", geminiPath, "key=%20" },
        { "k&alt=sse#frag/../x", geminiPath, "key=k%26alt%3Dsse%23frag%2F..%2Fx" },
    };

    // Holds no usable text for either service. That doesn't matter here, since only the request is
    // checked.
    server.setReply (200, "{}");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        processor->setApiKey (row.key);
        // The server keeps the requests of earlier rows, so the expected count is relative and the
        // newest request is the last one.
        const auto before = server.getRequests().size();
        ask ("calm");

        const auto requests = server.getRequests();
        ASSERT_EQ (requests.size(), before + 1);
        EXPECT_EQ (requests.back().path, row.path);
        EXPECT_EQ (requests.back().query, row.query);
    }
}

TEST_F (AssistantExchange, EachReplyGivesItsTextAndAppliesOnlyAUsableObject)
{
    struct Row
    {
        const char* name;
        const char* key;
        int status;
        juce::String body;
        juce::String expectedText;
        // Slots that differ from the start values after the reply; an empty map means that nothing
        // may change.
        SlotValues changes;
    };

    const auto geminiError = juce::String (R"({"error": {"code": 400, "message": "API key not valid.", "status": "INVALID_ARGUMENT"}})");
    // A million opening brackets that are never closed. A parser that recursed without a limit
    // would run out of stack, so the body must be refused as unparsable and reported as an error.
    const auto deeplyNested = juce::String::repeatedString ("[", 1000000);
    // Here the reply itself is valid and only the model's text is nested too deep. The callback
    // gets that text without an error prefix, but no slot changes, not even glitchAmount, which
    // comes before the deep part.
    const auto deepModelText = "{\"glitchAmount\": 0.5, \"x\": " + juce::String::repeatedString ("[", 100000) + "}";

    // Conversions to know: "880" becomes 880, true becomes 1 and null becomes 0. Values are
    // clamped to the key's range, so a pitchShift of 48 gives 12, a glitchRate of 0 gives 0.1 and
    // the overflowing 1e999 gives 20000, while "nan" leaves its slot alone. Gemini failures carry
    // a second prefix, "Gemini parse error: ", when the body can't be followed down to a parts
    // array. If the array is there but its text is missing or empty, only the outer prefix
    // appears.
    const Row rows[] = {
        // Usable model text: the callback always gets the whole text.
        { "brace order reversed", "", 200, ollamaReply ("Closing } first, then { glitchAmount"), "Closing } first, then { glitchAmount", {} },
        { "two objects: the first", "", 200, ollamaReply ("{\"glitchAmount\": 0.25} or {\"glitchAmount\": 0.75}"), "{\"glitchAmount\": 0.25} or {\"glitchAmount\": 0.75}", { { 0, 0.25f } } },
        { "string, true, null", "", 200, ollamaReply ("{\"metaFreq\": \"880\", \"glitchAmount\": true, \"pitchShift\": null}"), "{\"metaFreq\": \"880\", \"glitchAmount\": true, \"pitchShift\": null}", { { 12, 880.0f }, { 0, 1.0f }, { 3, 0.0f } } },
        { "out of range is clamped, NaN ignored", "", 200, ollamaReply ("{\"pitchShift\": 48, \"glitchRate\": 0, \"spatialFreq2\": 1e999, \"metaFreq\": \"nan\"}"), "{\"pitchShift\": 48, \"glitchRate\": 0, \"spatialFreq2\": 1e999, \"metaFreq\": \"nan\"}", { { 3, 12.0f }, { 1, 0.1f }, { 5, 20000.0f } } },
        { "no object at all", "", 200, ollamaReply ("I cannot help with that."), "I cannot help with that.", {} },
        { "object nested too deep", "", 200, ollamaReply (deepModelText), deepModelText, {} },
        { "status is not looked at", "", 500, ollamaReply ("{\"bitCrushDepth\": 0.6}"), "{\"bitCrushDepth\": 0.6}", { { 2, 0.6f } } },
        { "gemini text", "key", 200, geminiReply ("Try {\"spatialWidth1\": 1}."), "Try {\"spatialWidth1\": 1}.", { { 8, 1.0f } } },

        // Failures: the service's prefix and the reply body; nothing changes.
        { "ollama body not JSON", "", 502, "Bad Gateway", "Ollama error: Bad Gateway", {} },
        { "ollama without response", "", 404, R"({"error": "model 'gemma4:31b' not found"})", R"(Ollama error: {"error": "model 'gemma4:31b' not found"})", {} },
        { "ollama empty response", "", 200, R"({"response": ""})", R"(Ollama error: {"response": ""})", {} },
        { "ollama body nested too deep", "", 200, deeplyNested, "Ollama error: " + deeplyNested, {} },
        { "gemini error object", "key", 400, geminiError, "Gemini error: Gemini parse error: " + geminiError, {} },
        { "gemini no candidates", "key", 200, R"({"candidates": []})", R"(Gemini error: Gemini parse error: {"candidates": []})", {} },
        { "gemini parts not an array", "key", 200, R"({"candidates": [{"content": {"parts": "x"}}]})", R"(Gemini error: Gemini parse error: {"candidates": [{"content": {"parts": "x"}}]})", {} },
        { "gemini body not JSON", "key", 200, "<html>", "Gemini error: Gemini parse error: <html>", {} },
        { "gemini text missing", "key", 200, R"({"candidates": [{"content": {"parts": [{}]}}]})", R"(Gemini error: {"candidates": [{"content": {"parts": [{}]}}]})", {} },
        { "gemini text empty", "key", 200, R"({"candidates": [{"content": {"parts": [{"text": ""}]}}]})", R"(Gemini error: {"candidates": [{"content": {"parts": [{"text": ""}]}}]})", {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Without a fresh processor, slots set by one row would still be set in the next. The key
        // has to be set after this, because it belongs to the new processor.
        SetUp();
        processor->setApiKey (row.key);
        server.setReply (row.status, row.body);

        const auto outcome = ask ("anything");

        EXPECT_EQ (outcome.numCallbacks, 1);
        // Not EXPECT_EQ, which would print both strings in full: with the nested rows that is up
        // to a million characters. The message shows the first 200 and the two lengths.
        EXPECT_TRUE (outcome.text == row.expectedText) << outcome.text.substring (0, 200) << " length " << outcome.text.length() << " vs " << row.expectedText.length();
        expectSlots (outcome.slotsAtCallback, withChanges (row.changes));
    }
}

TEST_F (AssistantExchange, NoServerGivesThePrefixAndTheRefusedConnection)
{
    const ClosedPort closedPort;
    const auto closed = closedPort.getAddress();
    // Overrides the address that SetUp() chose, for both services.
    pointAt (closed, 5000);

    // One pass for each service, since each adds its own prefix to the same connection error.
    for (const auto* key : { "", "key" })
    {
        SCOPED_TRACE (key);
        processor->setApiKey (key);
        const auto outcome = ask ("anything");

        EXPECT_EQ (outcome.numCallbacks, 1);
        // The message names the host and port without the scheme, so everything up to and
        // including "//" is cut from the address. The ending is the system's own text for a
        // refused connection.
        EXPECT_EQ (outcome.text, juce::String (*key == 0 ? "Ollama error: " : "Gemini error: ") + "could not connect to "
                                     + closed.fromFirstOccurrenceOf ("//", false, false) + ": Connection refused");
        expectSlots (outcome.slotsAtCallback, startValues);
    }
}

TEST_F (AssistantExchange, AServerThatNeverAnswersGivesThePrefixAndTheTimeOut)
{
    server.setNeverAnswer();
    // The limit of 1000 ms is what the expected message reports as "1 s"; the two have to be
    // changed together.
    pointAt (server.getAddress(), 1000);

    const auto outcome = ask ("anything");

    // The request did arrive, so this is a missing reply and not a failed connection. It also
    // shows that a time-out is not followed by another attempt.
    EXPECT_EQ (server.getRequests().size(), 1u);
    EXPECT_EQ (outcome.numCallbacks, 1);
    EXPECT_EQ (outcome.text, "Ollama error: timed out: " + server.getAddress().fromFirstOccurrenceOf ("//", false, false) + " sent no reply for 1 s");
    expectSlots (outcome.slotsAtCallback, startValues);
}

TEST_F (AssistantExchange, AnEmptyReplyGivesItsStatus)
{
    // With no body to quote, the message gives the HTTP status instead. A 200 is treated as a
    // failure just like a 503.
    for (const auto status : { 200, 503 })
    {
        SCOPED_TRACE (status);
        server.setReply (status, "");
        const auto outcome = ask ("anything");

        EXPECT_EQ (outcome.numCallbacks, 1);
        EXPECT_EQ (outcome.text, "Ollama error: the reply was empty (HTTP status " + juce::String (status) + ")");
        expectSlots (outcome.slotsAtCallback, startValues);
    }
}

TEST_F (AssistantExchange, DestroyingTheProcessorMidRequestCancelsItAndDropsTheQueue)
{
    // Long enough that a destructor waiting for the time-out can't be mistaken for a slow machine:
    // the check below allows a third of it, 20 s.
    constexpr int timeoutMs = 60000;
    server.setNeverAnswer();
    pointAt (server.getAddress(), timeoutMs);

    // Owned jointly by the callbacks and the test, so it can still be read once the processor is
    // gone.
    auto numCallbacks = std::make_shared<std::atomic<int>> (0);

    // The server never answers the first request, so the other two have to wait in the queue.
    for (int i = 0; i < 3; ++i)
        processor->askAssistant ("request " + juce::String (i), [numCallbacks] (const juce::String&)
                                 { ++*numCallbacks; });

    // Makes sure that the first request is really in flight; otherwise the test would destroy an
    // idle processor and prove nothing.
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getRequests().size() == 1; },
                            10000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, timeoutMs / 3) << "the destructor waited for the time-out";

    // Gives a callback already posted, or a queued request, time to show up before the counts are
    // checked.
    pumpFor (300);
    EXPECT_EQ (numCallbacks->load(), 0);
    EXPECT_EQ (server.getRequests().size(), 1u) << "a queued request was still sent";
}

TEST_F (AssistantExchange, AReplyThatNeverEndsStopsAtTheTotalLimit)
{
    // Bytes keep coming, faster than curl's low-speed limit: only the total limit ends it.
    server.setTrickle();
    // The 1 s limit applies to silence and is never reached while bytes arrive. The total of 1500
    // ms ends the request and appears in the message as "1.5 s".
    pointAt (server.getAddress(), 1000, 1500);

    const auto outcome = ask ("anything");

    EXPECT_EQ (server.getRequests().size(), 1u);
    EXPECT_EQ (outcome.numCallbacks, 1);
    EXPECT_EQ (outcome.text, "Ollama error: timed out: no complete reply from " + server.getAddress().fromFirstOccurrenceOf ("//", false, false) + " within 1.5 s")
        << "a cut-off reply is a time-out, not a reply";
    expectSlots (outcome.slotsAtCallback, startValues);
}

namespace
{
/** Threads of this process right now. */
int countThreads()
{
    // Linux keeps one directory per live thread here, the main thread included.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The names of this process's threads, for a failure message. */
juce::String threadNames()
{
    juce::StringArray names;

    // The comm file holds the thread's name followed by a line break, hence the trim. A thread
    // that ends between the listing and the read gives an empty name.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());

    return names.joinIntoString (", ");
}

/** Waits a bounded time for the process to be back to a number of threads. */
bool threadsReturnTo (int count, double withinMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + withinMs;

    // Fewer threads than asked for also counts as success. The count is checked before the clock,
    // so a process that is already back returns true even with no time allowed.
    while (countThreads() > count)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        // Sleeps without pumping, so the threads must end without help from the message loop.
        juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

TEST_F (AssistantExchange, StoppingMidRequestEndsItsThreadAtOnceWhateverThePeerDoes)
{
    // Limits far beyond the test: only stopping can end these requests. The bound is generous
    // for a loaded machine; the benchmark measures the real figure (milliseconds).
    constexpr int longLimitMs = 600000;
    constexpr double boundMs = 1000.0;
    SilentListener neverAccepts;

    struct Case
    {
        const char* peer;
        // A function and not a plain string, because calling it also switches the server to the
        // behaviour of its case. It therefore has to be called when the case starts, not when the
        // table is built.
        std::function<juce::String()> address;
        // How long the request runs before it is stopped. The trickling peer needs 1200 ms because
        // its bytes are 1000 ms apart, and at least one should have arrived.
        int runMs;
    };

    const std::vector<Case> cases {
        { "never accepts", [&neverAccepts]
          { return neverAccepts.getAddress(); },
          200 },
        { "accepts and never answers", [this]
          { server.setNeverAnswer(); return server.getAddress(); },
          200 },
        { "trickles a byte a second", [this]
          { server.setTrickle (1, 1000); return server.getAddress(); },
          1200 },
        { "answers half, then hangs", [this]
          { server.setAnswerThenHang(); return server.getAddress(); },
          200 },
    };

    // One answered request first: threads that JUCE starts once per process (its timer thread)
    // are then running before anything is counted.
    server.setReply (200, ollamaReply ("{}"));
    // Goes through the processor made by SetUp(), which the first case then replaces.
    ask ("warm up");

    for (const auto& c : cases)
    {
        for (const auto* how : { "destroy", "cancel" })
        {
            SCOPED_TRACE (juce::String (c.peer) + ", " + how);
            // Taken before the new processor exists: this is the level that its destructor has to
            // return to.
            const auto threadsBefore = countThreads();
            processor = std::make_unique<KorvaxProcessor>();
            pointAt (c.address(), longLimitMs, longLimitMs);
            // Lets the processor's own threads start, so that the idle count includes them and any
            // further thread belongs to the request.
            pumpFor (20);
            const auto threadsIdle = countThreads();

            auto numCallbacks = std::make_shared<std::atomic<int>> (0);
            processor->askAssistant ("anything", [numCallbacks] (const juce::String&)
                                     { ++*numCallbacks; });
            pumpFor (c.runMs);
            // Without a running request, both checks below would pass without testing anything.
            ASSERT_GT (countThreads(), threadsIdle) << "no request thread ran";

            const auto started = juce::Time::getMillisecondCounterHiRes();

            if (juce::String (how) == "destroy")
            {
                // The count is compared right after the destructor, with no waiting, because the
                // threads must already have been joined when it returns.
                processor.reset();
                EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, boundMs);
                // The destructor joined every thread of the request.
                EXPECT_LE (countThreads(), threadsBefore) << threadNames();
            }
            else
            {
                // Cancelling keeps the processor alive, so the target is the idle count and not
                // the one from before it existed. The threads get up to a second to end.
                processor->cancelAssistant();
                EXPECT_TRUE (threadsReturnTo (threadsIdle, boundMs)) << countThreads() - threadsIdle << " threads left";
            }

            // A stopped request must stay silent, so anything it might have posted gets a chance
            // to run first.
            pumpFor (100);
            EXPECT_EQ (numCallbacks->load(), 0);
            // Does nothing after "destroy". After "cancel" it removes the processor, so that the
            // next case doesn't count its threads.
            processor.reset();
        }
    }
}

TEST_F (AssistantExchange, StepsPostedForADestroyedProcessorDoNothing)
{
    server.setReply (200, ollamaReply ("{\"glitchAmount\": 0.9}"));
    auto numCallbacks = std::make_shared<std::atomic<int>> (0);

    // Called here, without pumping, so that the apply step and the callback are both waiting in
    // the message queue when the processor goes.
    processor->requestParametersFromText ("anything", [numCallbacks] (const juce::String&)
                                          { ++*numCallbacks; });
    // The request has been answered by the time the call returns, since it runs on this thread.
    // What remains are the steps waiting in the message queue.
    ASSERT_EQ (server.getRequests().size(), 1u);
    processor.reset();

    // The waiting steps are delivered now and have to notice that their processor is gone, instead
    // of setting slots or calling back.
    pumpFor (300);
    EXPECT_EQ (numCallbacks->load(), 0);
}
