/*
 * Builds the pattern strip and keeps it in step with the processor. Each switch and value box is
 * made by a helper that sets it from its slot, wires the user's changes back to that slot inside a
 * host gesture, and enters it in a list; mirroring walks the lists and the step cells and copies
 * the slots back. The design layer has to exist before the strip is built, and the strip has to be
 * built before it is laid out or mirrored, since both use the controls unchecked.
 */
#include "editor/KorvaxEditor.h"

#include "editor/EditorLayout.h"
#include "editor/ParameterGestures.h"
#include "engine/KorvaxProcessor.h"

#include <cmath>

namespace
{
namespace Slot = vexatone::Slot;

/** The modes' colours in the strip, from the editor's palette, in mode order. */
const std::array<juce::Colour, PatternStrip::numModes> stepColours { juce::Colour (0xFFFF44AA), juce::Colour (0xFFFFAA33),
                                                                     juce::Colour (0xFF22DDCC), juce::Colour (0xFF22AAFF),
                                                                     juce::Colour (0xFF22FF88), juce::Colour (0xFFBB44FF) };

const juce::Colour stripAccent { 0xFF22AAFF };

// The cell index is added to the first step's slot, so more cells than steps would reach into
// other slots.
static_assert (PatternStrip::numCells == vexatone::numSteps, "one cell for each step");
static_assert (PatternStrip::numModes + 1 == vexatone::stepNames.count, "a step is a rest or a mode");

/** A choice slot's index: truncated and held to the names. */
int choiceIndex (float slotValue, int count) noexcept
{
    // NaN and infinity have no integer value to convert to, so they become 0. With four names, 2.9
    // gives 2, 7 gives 3 and -3 gives 0.
    return std::isfinite (slotValue) ? juce::jlimit (0, count - 1, (int) slotValue) : 0;
}
} // namespace

std::unique_ptr<GlitchModeButton> KorvaxEditor::makeSwitch (const juce::String& text, int slot, const juce::String& tooltip)
{
    auto button = std::make_unique<GlitchModeButton> (text, stripAccent);
    button->setClickingTogglesState (true);
    // Set without notification, so building the window writes nothing to the slot.
    button->setToggleState (vexatone::isSwitchOn (processor.getSlotValue (slot)), juce::dontSendNotification);
    button->setTooltip (tooltip);
    designLayer->addAndMakeVisible (*button);

    // Ownership passes to the caller on return, so the callback keeps a plain pointer. The button
    // itself holds the callback, which therefore cannot outlive it.
    auto* raw = button.get();
    button->onClick = [this, raw, slot]
    {
        // Stays in scope across the write, so that the host sees the change as one gesture. The
        // button has already flipped when onClick runs, so its state is the new one.
        const ParameterGestures gesture (processor, { slot });
        processor.setSlotValue (slot, raw->getToggleState() ? 1.0f : 0.0f);
    };

    // The list does not own the button: the entry is valid only as long as the member that
    // receives the returned pointer keeps it.
    stripSwitches.emplace_back (raw, slot);
    return button;
}

std::unique_ptr<StripValueBox> KorvaxEditor::makeValueBox (const juce::String& caption, int slot, const juce::String& tooltip)
{
    const auto& spec = vexatone::slotSpecFor (slot);
    // Counts, choice indices and beats per minute all step by whole units.
    constexpr float step = 1.0f;
    auto box = std::make_unique<StripValueBox> (caption, spec.minValue, spec.maxValue, step, processor.getSlotValue (slot));
    box->setTooltip (tooltip);
    designLayer->addAndMakeVisible (*box);

    // Slots with named values show the name in place of the number: a value of 2.7 is cut to index
    // 2 and shows the third name.
    if (spec.hasValueNames())
    {
        const auto names = spec.valueNames;
        box->clicksStep = true;
        box->textFromValue = [names] (float value)
        { return juce::String (names[choiceIndex (value, names.count)]); };
    }

    box->onValueChange = [this, slot] (float value)
    { processor.setSlotValue (slot, value); };
    // Begin and end have to name the same slot; the writes made during a drag fall between them.
    box->onDragStart = [this, slot]
    { ParameterGestures::begin (processor, { slot }); };
    box->onDragEnd = [this, slot]
    { ParameterGestures::end (processor, { slot }); };

    stripBoxes.emplace_back (box.get(), slot);
    return box;
}

void KorvaxEditor::buildPatternStrip()
{
    std::array<juce::String, PatternStrip::numModes> labels;

    for (int i = 0; i < PatternStrip::numModes; ++i)
        labels[(size_t) i] = vexatone::modeShortNames[i];

    patternStrip = std::make_unique<PatternStrip> (labels, stepColours);
    designLayer->addAndMakeVisible (*patternStrip);
    // Relies on the step slots being consecutive: cell 0 writes step1 and cell 3 writes step1 + 3.
    patternStrip->onCellChange = [this] (int cell, int value)
    { processor.setSlotValue (Slot::step1 + cell, (float) value); };
    patternStrip->onChangeStart = [this] (int cell)
    { ParameterGestures::begin (processor, { Slot::step1 + cell }); };
    patternStrip->onChangeEnd = [this] (int cell)
    { ParameterGestures::end (processor, { Slot::step1 + cell }); };

    seqButton = makeSwitch ("SEQ", Slot::sequencerOn, "Plays the pattern on the host's bar (or the own tempo) while the transport runs.");
    stepsBox = makeValueBox ("STEPS", Slot::stepCount, "How many steps the pattern plays before it starts again. Drag, wheel or arrow keys.");
    stepLengthBox = makeValueBox ("STEP LENGTH", Slot::stepLength, "How long each step lasts. Click for the next length; drag, wheel or arrow keys.");
    quantiseBox = makeValueBox ("QUANTISE", Slot::quantise, "Starts events from notes and mode buttons on the next grid line of this size.");
    holdButton = makeSwitch ("HOLD", Slot::noteHold, "An event from a note lasts until the key is released.");
    autoButton = makeSwitch ("AUTO", Slot::autoTriggerEnable, "Fires glitch events by themselves at random.");
    tempoBox = makeValueBox ("TEMPO", Slot::ownTempo, "The tempo used when the host gives none (the Standalone). Dimmed while the host's tempo rules.");
    // Replaces the box's own text, rounding to the nearest whole number: 119.6 reads 120 BPM.
    tempoBox->textFromValue = [] (float bpm)
    { return juce::String (juce::roundToInt (bpm)) + " BPM"; };

    // Has to come last, since it uses every control made above. It also gives the cells their
    // first values, which the strip's constructor is not passed.
    mirrorPatternStrip();
}

void KorvaxEditor::layOutPatternStrip()
{
    namespace layout = vexatone::editorLayout;

    // These bounds are in design units; the layer that holds the controls applies the window's
    // scale.
    seqButton->setBounds (layout::seqButton.toRect());
    stepsBox->setBounds (layout::stepsBox.toRect());
    stepLengthBox->setBounds (layout::stepLengthBox.toRect());
    quantiseBox->setBounds (layout::quantiseBox.toRect());
    holdButton->setBounds (layout::holdButton.toRect());
    autoButton->setBounds (layout::autoButton.toRect());
    tempoBox->setBounds (layout::tempoBox.toRect());
    patternStrip->setBounds (layout::patternCells.toRect());
}

void KorvaxEditor::mirrorPatternStrip()
{
    for (auto [button, slot] : stripSwitches)
    {
        const auto on = vexatone::isSwitchOn (processor.getSlotValue (slot));

        // Setting the state silently keeps mirroring from running onClick, which would write the
        // slot back as if the user had clicked.
        if (button->getToggleState() != on)
            button->setToggleState (on, juce::dontSendNotification);
    }

    for (auto [box, slot] : stripBoxes)
        box->setValueSilently (processor.getSlotValue (slot));

    // Each slot is held to a valid index of the step names before the strip gets it.
    for (int cell = 0; cell < PatternStrip::numCells; ++cell)
        patternStrip->setCell (cell, choiceIndex (processor.getSlotValue (Slot::step1 + cell), vexatone::stepNames.count));

    // The count may equal the number of cells, hence the + 1: choiceIndex stops one below its
    // limit, so without it a full pattern would lose its last step.
    patternStrip->setActiveCount (choiceIndex (processor.getSlotValue (Slot::stepCount), PatternStrip::numCells + 1));
    patternStrip->setPlayingCell (processor.getPlayingStep());

    // The own tempo plays only while the host gives none.
    tempoBox->setDimmed (processor.tempoFromHost.load (std::memory_order_relaxed));
}
