/*
 * Runs the card on which a user describes a sound, sends it to a language model and edits the
 * service settings. send() first commits the settings, then passes the description to the
 * processor with a callback that leads to finish(), which shows the reply. The flag busy and the
 * counter requestNumber decide together whether an answer still counts. Methods that change the
 * request or the service end in refresh(), which derives the controls' state and the timer from
 * busy and the processor's key. The controls are children of the panel, placed over the card that
 * paint() draws.
 */
#include "editor/AssistantPanel.h"

#include "app/JuceCompat.h"
#include "editor/EditorStyle.h"
#include "engine/KorvaxProcessor.h"
#include "services/AssistantReply.h"
#include "services/AssistantSettings.h"
#include "services/AssistantSettingsFile.h"

namespace
{
using editorStyle::amber;
using editorStyle::boldFont;
using editorStyle::lilac;
using editorStyle::plainFont;
using editorStyle::purple;
using editorStyle::subHeaderFont;
const juce::Colour hintLilac { 0xFF9977BB };
const juce::Colour bodyText { 0xFFEEDDFF };
const juce::Colour errorText { 0xFFFF77AA };
const juce::Colour keySetGreen { 0xFF22FF88 };
const juce::Colour fieldBackground { 0xFF0E0A22 };

// Each dot is lit for one period, so a full round of three takes 450 ms.
constexpr int busyPeriodMs = 150;
constexpr int numBusyDots = 3;

/** Card-relative places of the parts. */
const juce::Rectangle<int> titleArea { 16, 10, 300, 24 };
// Right-hand parts end at x = 504, which leaves the card's margin of 16 (520 - 504).
const juce::Rectangle<int> closeArea { 432, 10, 72, 24 };
const juce::Rectangle<int> descriptionCaptionArea { 16, 56, 300, 12 };
const juce::Rectangle<int> descriptionArea { 16, 72, 380, 28 };
const juce::Rectangle<int> sendArea { 404, 72, 100, 28 };
const juce::Rectangle<int> statusArea { 16, 108, 352, 20 };
// Lies between the status text, which ends at 368, and the cancel button, which starts at 404. The
// dots are painted by the panel itself, so a child placed over them would hide them.
const juce::Rectangle<int> busyDotsArea { 372, 112, 28, 12 };
const juce::Rectangle<int> cancelArea { 404, 106, 100, 24 };
const juce::Rectangle<int> resultArea { 16, 134, 488, 100 };
const juce::Rectangle<int> settingsCaptionArea { 16, 252, 200, 12 };
const juce::Rectangle<int> keyCaptionArea { 16, 270, 110, 24 };
// Shared by the key field and the "key set" label, as the next area is by the set and clear
// buttons; refresh() shows one pair at a time.
const juce::Rectangle<int> keyArea { 130, 270, 266, 24 };
const juce::Rectangle<int> keyButtonArea { 404, 270, 100, 24 };
const juce::Rectangle<int> addressCaptionArea { 16, 302, 110, 24 };
const juce::Rectangle<int> addressArea { 130, 302, 374, 24 };
const juce::Rectangle<int> modelCaptionArea { 16, 334, 110, 24 };
const juce::Rectangle<int> modelArea { 130, 334, 374, 24 };
const juce::Rectangle<int> hintArea { 16, 372, 488, 16 };

// Colours and font are set before a field gets its text, because a TextEditor applies its font to
// text inserted afterwards.
void styleField (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    field.setColour (juce::TextEditor::outlineColourId, purple.withAlpha (0.5f));
    field.setColour (juce::TextEditor::focusedOutlineColourId, amber);
    field.setColour (juce::TextEditor::textColourId, bodyText);
    field.setColour (juce::TextEditor::highlightColourId, purple.withAlpha (0.45f));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    field.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    field.setColour (juce::CaretComponent::caretColourId, amber);
    field.setFont (plainFont (13.0f));
    field.setIndents (6, 5);
}

// Failures arrive through the same callback as answers and are told apart only by these prefixes.
// If the wording changes where the messages are made, it must change here too, or finish() would
// treat an error as an answer.
bool isErrorText (const juce::String& text)
{
    return text.startsWith ("Gemini error: ") || text.startsWith ("Ollama error: ");
}
} // namespace

//==============================================================================
AssistantPanel::AssistantPanel (KorvaxProcessor& owner)
    : processor (owner),
      sendButton ("SEND", purple),
      cancelButton ("CANCEL", purple),
      closeButton ("CLOSE", purple),
      setKeyButton ("SET KEY", purple),
      clearKeyButton ("CLEAR KEY", purple)
{
    // Lets the card itself hold the focus, so that keyPressed() sees Escape when no field has it.
    setWantsKeyboardFocus (true);

    // The ID lets code find a part, the title is what a screen reader announces.
    const auto addPart = [this] (juce::Component& part, const char* id, const juce::String& title)
    {
        part.setComponentID (id);
        part.setTitle (title);
        addAndMakeVisible (part);
    };

    styleField (descriptionField);
    descriptionField.setTextToShowWhenEmpty ("e.g. dark stutter with falling pitch", hintLilac);
    addPart (descriptionField, Ids::description, "Description of the sound");
    descriptionField.onReturnKey = [this]
    { send(); };

    addPart (sendButton, Ids::send, "Send");
    sendButton.onClick = [this]
    { send(); };

    statusLabel.setFont (plainFont (12.0f));
    statusLabel.setColour (juce::Label::textColourId, lilac);
    // A long address or model name is squeezed to 80% of its width before it is cut short.
    statusLabel.setMinimumHorizontalScale (0.8f);
    addPart (statusLabel, Ids::status, "Service");

    addPart (cancelButton, Ids::cancel, "Cancel the request");
    cancelButton.onClick = [this]
    { cancel(); };

    styleField (resultView);
    resultView.setMultiLine (true, true);
    resultView.setReadOnly (true);
    resultView.setScrollbarsShown (true);
    resultView.setCaretVisible (false);
    addPart (resultView, Ids::result, "Reply");

    addPart (closeButton, Ids::close, "Close");
    closeButton.onClick = [this]
    { close(); };

    styleField (keyField);
    keyField.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    keyField.setTextToShowWhenEmpty ("paste a Gemini key", hintLilac);
    addPart (keyField, Ids::key, "Gemini key");
    keyField.onReturnKey = [this]
    { setKeyFromField(); };

    addPart (setKeyButton, Ids::setKey, "Set the Gemini key");
    setKeyButton.onClick = [this]
    { setKeyFromField(); };

    keySetLabel.setText ("key set", juce::dontSendNotification);
    keySetLabel.setFont (boldFont (13.0f));
    keySetLabel.setColour (juce::Label::textColourId, keySetGreen);
    addPart (keySetLabel, Ids::keySet, "Gemini key");

    addPart (clearKeyButton, Ids::clearKey, "Clear the Gemini key");
    clearKeyButton.onClick = [this]
    { clearKey(); };

    styleField (addressField);
    addPart (addressField, Ids::address, "Ollama address");
    styleField (modelField);
    addPart (modelField, Ids::model, "Ollama model");

    // These two fields have no button of their own: Return or leaving the field commits them, and
    // send() commits them once more.
    for (auto* field : { &addressField, &modelField })
    {
        field->onReturnKey = [this]
        { commitServiceSettings(); };
        field->onFocusLost = [this]
        { commitServiceSettings(); };
    }

    // A focused TextEditor handles Escape itself, so the panel's keyPressed() would not see it;
    // each field therefore needs its own handler.
    for (auto* field : { &descriptionField, &resultView, &keyField, &addressField, &modelField })
        field->onEscapeKey = [this]
        { close(); };

    refresh();
}

AssistantPanel::~AssistantPanel()
{
    stopTimer();
}

//==============================================================================
void AssistantPanel::open()
{
    // Read each time: another instance of the plug-in may have changed them.
    auto settings = processor.getAssistantSettings();
    // Starts from the processor's current settings and hands the result back to it, so that the
    // fields, the processor and the next request agree.
    AssistantSettingsFile::load (settings);
    processor.setAssistantSettings (settings);
    addressField.setText (settings.ollamaAddress, false);
    modelField.setText (settings.ollamaModel, false);

    refresh();
    setVisible (true);
    toFront (true);
    // Comes last because a component can take the keyboard focus only while it is showing.
    descriptionField.grabKeyboardFocus();
}

void AssistantPanel::close()
{
    // A key typed but never set is not kept in a hidden field.
    keyField.clear();
    // busy and requestNumber stay as they are, so finish() still accepts the answer to a running
    // request and fills the hidden result view.
    setVisible (false);
}

//==============================================================================
void AssistantPanel::send()
{
    const auto description = descriptionField.getText();

    // The order matters: commitServiceSettings() can write a file and show a message, so it runs
    // only when there is something to send and no request is under way. When it fails it has
    // already shown the reason.
    if (busy || description.trim().isEmpty() || ! commitServiceSettings())
        return;

    // State is set before the processor is asked, so finish() would accept even an answer that
    // came back during the call, and the refresh() at the end would then show the idle state.
    busy = true;
    // The callback carries its own copy of this number. Say request 1 is cancelled, which moves
    // the counter to 2, and the next one becomes 3: a late answer to 1 no longer matches and is
    // dropped.
    const auto number = ++requestNumber;
    showResult ({}, false);

    processor.askAssistant (description,
                            [safe = juce::Component::SafePointer<AssistantPanel> (this), number] (const juce::String& text)
                            {
                                // The editor, and this card with it, may have closed meanwhile.
                                if (auto* panel = safe.getComponent())
                                    panel->finish (number, text);
                            });
    refresh();
}

void AssistantPanel::cancel()
{
    if (! busy)
        return;

    processor.cancelAssistant();
    busy = false;
    // Makes any answer already on its way stale, even if a new request has set busy again by the
    // time it arrives.
    ++requestNumber;
    showResult (cancelledText, false);
    refresh();
}

void AssistantPanel::finish (int number, const juce::String& text)
{
    // busy rejects an answer after a cancel with nothing new running; the number rejects an old
    // answer while a newer request runs.
    if (! busy || number != requestNumber)
        return;

    busy = false;

    // The model answered, but nothing in its answer reaches a control: say so.
    if (! isErrorText (text) && vexatone::countReplySettings (text) == 0)
        showResult (text + "\n\n" + noSettingsText, true);
    else
        showResult (text, isErrorText (text));

    refresh();
}

void AssistantPanel::setKeyFromField()
{
    // A pasted key often brings a space or line end with it; no key holds one.
    const auto key = keyField.getText().trim();

    // Emptied at once, undo history and all, so the key lingers in no component.
    keyField.clear();

    // An empty field leaves the present key alone; removing it is the job of clearKey().
    if (key.isNotEmpty())
        processor.setApiKey (key);

    refresh();
}

void AssistantPanel::clearKey()
{
    // An empty key means none is set, so describeService() names Ollama from here on and refresh()
    // brings the key field back.
    processor.setApiKey ({});
    refresh();
}

bool AssistantPanel::commitServiceSettings()
{
    // Works on a copy of the current settings, so members other than address and model pass
    // through unchanged.
    auto settings = processor.getAssistantSettings();

    const auto addressText = addressField.getText().trim();
    const auto modelText = modelField.getText().trim();
    // An empty field means the default, not an error. An empty result can therefore only come from
    // the normalising functions, which is how the checks below recognise text that is not usable.
    const auto address = addressText.isEmpty() ? juce::String (AssistantSettings::defaultOllamaAddress)
                                               : AssistantSettingsFile::normaliseAddress (addressText);
    const auto model = modelText.isEmpty() ? juce::String (AssistantSettings::defaultOllamaModel)
                                           : AssistantSettingsFile::normaliseModel (modelText);

    // Both values are checked before either is taken, so a bad model does not let a new address
    // through. The fields keep what was typed, for the user to correct.
    if (address.isEmpty())
    {
        showResult ("The Ollama address must be an http:// or https:// address, such as "
                        + juce::String (AssistantSettings::defaultOllamaAddress) + ".",
                    true);
        return false;
    }

    if (model.isEmpty())
    {
        showResult ("The Ollama model must be a name such as " + juce::String (AssistantSettings::defaultOllamaModel) + ".", true);
        return false;
    }

    // Shows the form actually used, such as the default in a field left empty. The false keeps
    // this from sending a change message.
    addressField.setText (address, false);
    modelField.setText (model, false);

    // Losing the focus without an edit ends here, so merely clicking through the fields does not
    // write the file.
    if (address == settings.ollamaAddress && model == settings.ollamaModel)
        return true;

    settings.ollamaAddress = address;
    settings.ollamaModel = model;
    processor.setAssistantSettings (settings);

    // The request can still go out with the new settings; only keeping them failed.
    if (const auto error = AssistantSettingsFile::save (settings); error.isNotEmpty())
        showResult (error, true);

    refresh();
    return true;
}

//==============================================================================
void AssistantPanel::showResult (const juce::String& text, bool isError)
{
    // The colour ID applies to text inserted from now on, so it is set before the text; the last
    // call then brings everything in the view to the same colour.
    resultView.setColour (juce::TextEditor::textColourId, isError ? errorText : bodyText);
    resultView.setText (text, false);
    resultView.applyColourToAllText (isError ? errorText : bodyText);
}

// Brings the controls in line with busy and the stored key. Call it after changing either; it can
// be called at any time, as it changes neither of them.
void AssistantPanel::refresh()
{
    const auto service = describeService();
    statusLabel.setText (busy ? "Asking " + service : service, juce::dontSendNotification);

    sendButton.setEnabled (! busy);
    cancelButton.setEnabled (busy);

    // Only whether a key exists is used here, and the key itself is never put into a component.
    const auto keySet = processor.getApiKey().isNotEmpty();
    keyField.setVisible (! keySet);
    setKeyButton.setVisible (! keySet);
    keySetLabel.setVisible (keySet);
    clearKeyButton.setVisible (keySet);

    if (busy)
        startTimer (busyPeriodMs);
    else
        stopTimer();

    // The dots are drawn by paint() and not by a child, so the panel must be repainted for them to
    // appear or vanish.
    repaint();
}

juce::String AssistantPanel::describeService() const
{
    // The same rule the request follows: Gemini while a key is set.
    if (processor.getApiKey().isNotEmpty())
        return "Gemini";

    const auto settings = processor.getAssistantSettings();
    return "Ollama at " + settings.ollamaAddress + ", model " + settings.ollamaModel;
}

void AssistantPanel::timerCallback()
{
    // Steps through 0, 1, 2 and back to 0; paint() lights the dot with this index.
    busyPhase = (busyPhase + 1) % numBusyDots;
    // Only the dots change, so the rest of the card is not redrawn at each tick.
    repaint (busyDotsArea + getCardBounds().getPosition());
}

//==============================================================================
juce::Rectangle<int> AssistantPanel::getCardBounds() const
{
    // The one source of the card's position: layout, painting, click test and dots all use it, so
    // they cannot drift apart. In a panel of 800 by 600 the card starts at (140, 98).
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
}

void AssistantPanel::resized()
{
    // The areas are relative to the card but bounds are relative to the panel, so each needs the
    // card's corner added: in a panel 800 wide, CLOSE lands at x = 140 + 432 = 572.
    const auto origin = getCardBounds().getPosition();

    descriptionField.setBounds (descriptionArea + origin);
    sendButton.setBounds (sendArea + origin);
    statusLabel.setBounds (statusArea + origin);
    cancelButton.setBounds (cancelArea + origin);
    resultView.setBounds (resultArea + origin);
    closeButton.setBounds (closeArea + origin);
    keyField.setBounds (keyArea + origin);
    keySetLabel.setBounds (keyArea + origin);
    setKeyButton.setBounds (keyButtonArea + origin);
    clearKeyButton.setBounds (keyButtonArea + origin);
    addressField.setBounds (addressArea + origin);
    modelField.setBounds (modelArea + origin);
}

void AssistantPanel::mouseDown (const juce::MouseEvent& e)
{
    // The card takes its own clicks; one beside it closes, as on the about card.
    if (! getCardBounds().contains (e.getPosition()))
        close();
}

bool AssistantPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    // Other keys are reported as unused, so they travel on to the parent component.
    return false;
}

void AssistantPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    const auto card = getCardBounds();
    const auto origin = card.getPosition();
    const auto x0 = (float) card.getX();
    const auto y0 = (float) card.getY();

    g.setColour (juce::Colour (0xFF18122E));
    g.fillRoundedRectangle (card.toFloat(), 10.0f);
    g.setColour (purple);
    g.drawRoundedRectangle (card.toFloat(), 10.0f, 1.0f);

    // The plain rectangle squares off the header's lower corners.
    g.setColour (juce::Colour (0xFF13082A));
    g.fillRoundedRectangle (x0, y0, (float) cardWidth, 44.0f, 10.0f);
    g.fillRect (card.getX(), card.getY() + 24, cardWidth, 20);
    g.setColour (purple.withAlpha (0.5f));
    g.fillRect (card.getX(), card.getY() + 44, cardWidth, 1);

    g.setFont (boldFont (16.0f));
    g.setColour (juce::Colour (0xFFCC44FF));
    g.drawText ("ASK FOR A SOUND", titleArea + origin, juce::Justification::centredLeft, true);

    g.setFont (subHeaderFont());
    g.setColour (lilac);
    g.drawText ("DESCRIBE THE SOUND", descriptionCaptionArea + origin, juce::Justification::left, true);

    g.setColour (purple.withAlpha (0.2f));
    g.fillRect (card.getX() + 16, card.getY() + 244, cardWidth - 32, 1);

    // The font set for the first caption is still in force here, so the captions share one look.
    g.setColour (lilac);
    g.drawText ("SETTINGS", settingsCaptionArea + origin, juce::Justification::left, true);
    g.drawText ("GEMINI KEY", keyCaptionArea + origin, juce::Justification::centredLeft, true);
    g.drawText ("OLLAMA ADDRESS", addressCaptionArea + origin, juce::Justification::centredLeft, true);
    g.drawText ("OLLAMA MODEL", modelCaptionArea + origin, juce::Justification::centredLeft, true);

    g.setFont (plainFont (11.0f));
    g.setColour (hintLilac.withAlpha (0.7f));
    // The separators are non-ASCII characters written as UTF-8 bytes, so the string has to be told
    // its encoding; a plain char literal is taken as ASCII.
    g.drawText (juce::String (juce::CharPointer_UTF8 ("Return sends  \xc2\xb7  Escape closes  \xc2\xb7  Gemini is asked while a key is set")),
                hintArea + origin, juce::Justification::centred, true);

    if (busy)
    {
        const auto dots = busyDotsArea + origin;

        for (int i = 0; i < numBusyDots; ++i)
        {
            g.setColour (amber.withAlpha (i == busyPhase ? 1.0f : 0.3f));
            // Dots 5 wide at steps of 9 start at 2, 11 and 20 and end at 25, inside the 28 pixels
            // that timerCallback() repaints.
            g.fillEllipse ((float) dots.getX() + 2.0f + 9.0f * (float) i, (float) dots.getCentreY() - 2.5f, 5.0f, 5.0f);
        }
    }
}
