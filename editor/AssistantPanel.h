#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/GlitchActionButton.h"

class KorvaxProcessor;

/**
    The assistant's card, opened over the editor from the header's ASK button. The user
    describes a sound in words; the processor's assistant asks the language model and sets the
    knobs from its reply, which the editor's timer then shows. The card also holds the
    assistant's settings: the Gemini key (set or cleared, never shown), and the Ollama server's
    address and model, which are kept per user (AssistantSettingsFile), not in the saved state.

    Laid out over the whole design area, so while visible it dims the editor and takes every
    click. Closing it (Escape, CLOSE, a click beside the card) lets a running request go on:
    its values still reach the knobs, and its text is shown when the card opens again. CANCEL
    stops it. Message thread only; nothing here waits for the network.
*/
class AssistantPanel final : public juce::Component,
                             private juce::Timer
{
public:
    explicit AssistantPanel (KorvaxProcessor& owner);
    ~AssistantPanel() override;

    /** Shows the card with the description field focused, after reading the per-user settings. */
    void open();

    /** Hides the card; a request in flight goes on. */
    void close();

    bool isBusy() const noexcept { return busy; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr int cardWidth = 520;
    static constexpr int cardHeight = 404;

    /** The text shown when the user stops a request. */
    static constexpr const char* cancelledText = "Cancelled.";

    /** Shown under a model's answer that sets none of the controls. */
    static constexpr const char* noSettingsText = "The reply held no settings, so nothing changed.";

    /** Component IDs of the parts a user works with. */
    struct Ids
    {
        static constexpr const char* description = "description";
        static constexpr const char* send = "send";
        static constexpr const char* cancel = "cancel";
        static constexpr const char* close = "close";
        static constexpr const char* status = "status";
        static constexpr const char* result = "result";
        static constexpr const char* key = "key";
        static constexpr const char* setKey = "setKey";
        static constexpr const char* keySet = "keySet";
        static constexpr const char* clearKey = "clearKey";
        static constexpr const char* address = "address";
        static constexpr const char* model = "model";
    };

private:
    void timerCallback() override;

    void send();
    void cancel();
    void finish (int requestNumber, const juce::String& text);
    void setKeyFromField();
    void clearKey();

    /** Takes the address and model fields into the processor and the settings file. False, with
        the reason shown, when a field is not usable. */
    bool commitServiceSettings();

    void showResult (const juce::String& text, bool isError);
    void refresh();
    juce::String describeService() const;
    juce::Rectangle<int> getCardBounds() const;

    KorvaxProcessor& processor;

    juce::TextEditor descriptionField, resultView, keyField, addressField, modelField;
    juce::Label statusLabel, keySetLabel;
    GlitchActionButton sendButton, cancelButton, closeButton, setKeyButton, clearKeyButton;

    bool busy = false;
    int requestNumber = 0;
    int busyPhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantPanel)
};
