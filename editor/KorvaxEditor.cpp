#include "editor/KorvaxEditor.h"

#include "app/JuceCompat.h"
#include "editor/ParameterGestures.h"
#include "editor/RateMapping.h"
#include "engine/KorvaxProcessor.h"

#include <cmath>

namespace
{
namespace Slot = vexatone::Slot;
namespace rateMapping = vexatone::rateMapping;

const std::array<const char*, KorvaxEditor::numModes> modeNames { "STUTTER", "CRUSH", "MODULATOR",
                                                                  "GATER", "STRETCHER", "SCATTER" };

const juce::Colour modeAccent { 0xFF9933FF };
const juce::Colour freezeAccent { 0xFF22AAFF };
const juce::Colour reverseAccent { 0xFF22FF88 };
const juce::Colour randomizeAccent { 0xFFBB44FF };
const juce::Colour readoutColour { 0xFFCC99FF };

/** About a hundredth of the knob's range, rounded to 1, 2 or 5 times a power of ten and never
    finer than the grid of its host parameter: the parameter's own 0.01 step alone would take
    two million key presses across a frequency range. */
float keyboardStepFor (const juce::RangedAudioParameter& parameter, const RotaryKnob& knob)
{
    const auto hundredth = (double) (knob.maxValue - knob.minValue) / 100.0;

    if (! (hundredth > 0.0))
        return 0.0f;

    const auto power = std::pow (10.0, std::floor (std::log10 (hundredth)));
    const auto mantissa = hundredth / power;
    const auto nice = power * (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0
                                                  : mantissa < 7.5   ? 5.0
                                                                     : 10.0);

    return juce::jmax ((float) nice, parameter.getNormalisableRange().interval);
}
} // namespace

//==============================================================================
/** Puts the corner resizer back to its own size whenever something else moves it. */
class KorvaxEditor::ResizerSizeKeeper final : public juce::ComponentListener
{
public:
    ~ResizerSizeKeeper() override { track (nullptr); }

    void track (juce::Component* resizer)
    {
        if (resizer == tracked.getComponent())
            return;

        if (auto* old = tracked.getComponent())
            old->removeComponentListener (this);

        tracked = resizer;

        if (resizer != nullptr)
            resizer->addComponentListener (this);
    }

    static void place (juce::Component& resizer)
    {
        if (auto* parent = resizer.getParentComponent())
        {
            const juce::Rectangle<int> target (parent->getWidth() - resizerSize, parent->getHeight() - resizerSize,
                                               resizerSize, resizerSize);
            if (resizer.getBounds() != target)
                resizer.setBounds (target);
        }
    }

    void componentMovedOrResized (juce::Component& resizer, bool, bool) override { place (resizer); }

private:
    juce::Component::SafePointer<juce::Component> tracked;
};

//==============================================================================
/** Hears the mouse move over the editor and every control in it, without polling. */
class KorvaxEditor::MouseMoveWatcher final : public juce::MouseListener
{
public:
    explicit MouseMoveWatcher (KorvaxEditor& e) : editor (e) {}

    void mouseEnter (const juce::MouseEvent&) override { editor.mouseMovedOverEditor(); }
    void mouseMove (const juce::MouseEvent&) override { editor.mouseMovedOverEditor(); }
    void mouseDrag (const juce::MouseEvent&) override { editor.mouseMovedOverEditor(); }

private:
    KorvaxEditor& editor;
};

//==============================================================================
KorvaxEditor::KorvaxEditor (KorvaxProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      resizerSizeKeeper (std::make_unique<ResizerSizeKeeper>())
{
    // The cached surface covers every pixel.
    setOpaque (true);

    spectrum = std::make_unique<SpectrumAnalyzer> (processor, SpectrumAnalyzer::Refresh::byOwner);
    addAndMakeVisible (*spectrum);

    for (const auto& spec : vexatone::knobSpecs)
    {
        knobs.push_back (makeKnob (spec));
        addAndMakeVisible (*knobs.back());
        knobSlots.emplace_back (knobs.back().get(), spec.slot);
    }

    const auto filterOn = vexatone::isSwitchOn (processor.getSlotValue (Slot::filterOn));
    filterButton = std::make_unique<GlitchModeButton> (filterOn ? "FILTER ON" : "FILTER OFF", modeAccent);
    filterButton->setToggleState (filterOn, juce::dontSendNotification);
    filterButton->setClickingTogglesState (true);
    addAndMakeVisible (*filterButton);
    filterButton->onClick = [this]
    {
        const ParameterGestures gesture (processor, { Slot::filterOn });
        const auto on = filterButton->getToggleState();
        filterButton->setButtonText (on ? "FILTER ON" : "FILTER OFF");
        processor.setSlotValue (Slot::filterOn, on ? 1.0f : 0.0f);
    };

    for (int i = 0; i < numValueLabels; ++i)
    {
        auto label = std::make_unique<juce::Label>();
        label->setFont (juce::FontOptions ("Monaco", 10.0f, juce::Font::plain));
        label->setColour (juce::Label::textColourId, readoutColour);
        label->setJustificationType (juce::Justification::centred);
        valueLabels.push_back (std::move (label));
        addAndMakeVisible (*valueLabels.back());
    }

    xyPad = std::make_unique<GlitchXYPad>();
    addAndMakeVisible (*xyPad);
    xyPad->onPadChange = [this] (float x, float y)
    {
        processor.setSlotValue (Slot::rate, rateMapping::positionToRateHz (x));
        processor.setSlotValue (Slot::amount, y);
        knobFor (Slot::rate).setValue (x);
        knobFor (Slot::amount).setValue (y);
        updateValueLabels();
    };
    xyPad->onDragStart = [this]
    { ParameterGestures::begin (processor, { Slot::rate, Slot::amount }); };
    xyPad->onDragEnd = [this]
    { ParameterGestures::end (processor, { Slot::rate, Slot::amount }); };
    xyPad->textFromPosition = [this] (float x, float y)
    {
        return "RATE " + rateMapping::rateHzText (getShownRateHz (x)) + " Hz, AMOUNT "
               + juce::String (juce::roundToInt (y * 100.0f)) + "%";
    };

    for (int i = 0; i < numModes; ++i)
    {
        auto& button = modeButtons[(size_t) i];
        button = std::make_unique<GlitchModeButton> (modeNames[(size_t) i], modeAccent);
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
        button->onClick = [this, i]
        { handleModeClick (i); };
    }

    scope = std::make_unique<GlitchOscilloscope> (processor, GlitchOscilloscope::Refresh::byOwner);
    addAndMakeVisible (*scope);

    toggleButtons[0] = std::make_unique<GlitchModeButton> ("FREEZE", freezeAccent);
    toggleButtons[1] = std::make_unique<GlitchModeButton> ("REVERSE", reverseAccent);
    const std::array<int, 2> toggleSlots { Slot::freeze, Slot::reverse };

    for (size_t i = 0; i < toggleButtons.size(); ++i)
    {
        auto& button = *toggleButtons[i];
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
        button.onClick = [this, &button, slot = toggleSlots[i]]
        {
            const ParameterGestures gesture (processor, { slot });
            processor.setSlotValue (slot, button.getToggleState() ? 1.0f : 0.0f);
        };
    }

    randomizeButton = std::make_unique<GlitchActionButton> ("RANDOMIZE", randomizeAccent);
    addAndMakeVisible (*randomizeButton);
    randomizeButton->onClick = [this]
    { randomize(); };

    tempoSyncBar = std::make_unique<TempoSyncBar>();
    addAndMakeVisible (*tempoSyncBar);
    tempoSyncBar->onDivisionChange = [this] (int division)
    { handleDivisionChange (division); };

    // A reopened editor shows the division still in force.
    showDivision (getDivisionIndex());

    updateValueLabels();

    aboutOverlay = std::make_unique<AboutOverlay>();
    addChildComponent (*aboutOverlay);

    askButton = std::make_unique<HeaderButton> ("ASK");
    askButton->setTooltip ("Describe a sound in words and let the assistant set the knobs.");
    addAndMakeVisible (*askButton);
    askButton->onClick = [this]
    {
        // Made at the first use: its text fields listen to the mouse everywhere, and with them
        // the desktop polls the mouse even while the card is hidden. Once made it stays, with
        // its texts and any request in flight. It sits just above the header button, as if
        // made with it.
        if (assistantPanel == nullptr)
        {
            assistantPanel = std::make_unique<AssistantPanel> (processor);
            addChildComponent (*assistantPanel, getIndexOfChildComponent (askButton.get()) + 1);
            assistantPanel->setBounds (0, 0, designWidth, designHeight);
            assistantPanel->setTransform (juce::AffineTransform::scale (getScale()));
        }

        assistantPanel->open();
    };

    showLoadError = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize (designWidth, designHeight);

    setUpKeyboardFocus();
    rateKnobShownHz = getShownRateHz (knobFor (Slot::rate).getValue());

    mouseMoveWatcher = std::make_unique<MouseMoveWatcher> (*this);
    addMouseListener (mouseMoveWatcher.get(), true);

    startTimer (timerPeriodMs);
    processor.addHostFlusher();
    refreshAttachment = juce::VBlankAttachment (this, [this]
                                                { displayRefreshed (juce::Time::getMillisecondCounterHiRes()); });
}

KorvaxEditor::~KorvaxEditor()
{
    refreshAttachment = {};
    stopTimer();
    processor.removeHostFlusher();
    removeMouseListener (mouseMoveWatcher.get());
}

//==============================================================================
std::unique_ptr<RotaryKnob> KorvaxEditor::makeKnob (const vexatone::KnobSpec& spec)
{
    const auto& parameter = vexatone::parameterSpecFor (spec.slot);

    // A rate position starts where the rate parameter's default lies on the sweep.
    auto knob = spec.holdsRatePosition
                    ? std::make_unique<RotaryKnob> (spec.caption, 0.0f, 1.0f, rateMapping::rateHzToPosition (parameter.defaultValue))
                    : std::make_unique<RotaryKnob> (spec.caption, parameter.minValue, parameter.maxValue, parameter.defaultValue);

    if (juce::String (spec.tooltip).isNotEmpty())
        knob->setTooltip (spec.tooltip);

    if (spec.holdsRatePosition)
    {
        knob->textFromValue = [this] (float position)
        {
            return rateMapping::rateHzText (getShownRateHz (position)) + " Hz";
        };
    }

    wireKnob (*knob, spec);
    addGestureHooks (*knob, spec.slot);

    // Keys step on the parameter's grid; a rate position keeps the knob's own hundredth.
    if (auto* hostParameter = processor.getParameterForSlot (spec.slot); hostParameter != nullptr && ! spec.holdsRatePosition)
        knob->stepSize = keyboardStepFor (*hostParameter, *knob);

    return knob;
}

void KorvaxEditor::wireKnob (RotaryKnob& knob, const vexatone::KnobSpec& spec)
{
    const auto slot = spec.slot;
    const auto holdsRatePosition = spec.holdsRatePosition;
    const auto hasReadout = spec.readout != vexatone::ReadoutFormat::none;

    knob.onValueChange = [this, slot, holdsRatePosition, hasReadout] (float value)
    {
        processor.setSlotValue (slot, holdsRatePosition ? rateMapping::positionToRateHz (value) : value);

        // The pad's axes are the rate and the amount.
        if (slot == Slot::rate)
            xyPad->setPosition (value, xyPad->padY);
        else if (slot == Slot::amount)
            xyPad->setPosition (xyPad->padX, value);

        if (hasReadout)
            updateValueLabels();
    };
}

RotaryKnob& KorvaxEditor::knobFor (int slot) const noexcept
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (vexatone::knobSpecs[i].slot == slot)
            return *knobs[i];

    jassertfalse;
    return *knobs.front();
}

void KorvaxEditor::addGestureHooks (RotaryKnob& knob, int slot)
{
    // A host records one undo step and one automation pass per drag.
    knob.onDragStart = [this, slot]
    {
        if (auto* parameter = processor.getParameterForSlot (slot))
            parameter->beginChangeGesture();
    };

    knob.onDragEnd = [this, slot]
    {
        if (auto* parameter = processor.getParameterForSlot (slot))
            parameter->endChangeGesture();
    };
}

void KorvaxEditor::setUpKeyboardFocus()
{
    // Tab follows the layout: the header's ASK, the left column section by section and row by
    // row, then the right column, then the bottom row.
    std::vector<juce::Component*> order { askButton.get() };

    const auto addKnobs = [this, &order] (std::initializer_list<int> slots)
    {
        for (auto slot : slots)
            order.push_back (&knobFor (slot));
    };

    addKnobs ({ Slot::amount, Slot::rate, Slot::crush, Slot::pitch });
    order.push_back (tempoSyncBar.get());

    for (int band = 0; band < numBands; ++band)
        addKnobs ({ Slot::bandFreq1 + band });

    for (int band = 0; band < numBands; ++band)
        addKnobs ({ Slot::bandWidth1 + band });

    addKnobs ({ Slot::cutoff, Slot::resonance, Slot::filterLfoRate });
    order.push_back (filterButton.get());
    addKnobs ({ Slot::filterLfoDepth, Slot::filterType, Slot::filterEnvelope });
    order.push_back (xyPad.get());

    for (auto& button : modeButtons)
        order.push_back (button.get());

    order.insert (order.end(), { toggleButtons[0].get(), toggleButtons[1].get(), randomizeButton.get() });
    addKnobs ({ Slot::dryWet, Slot::gain, Slot::grainMix, Slot::grainTime, Slot::grainFeedback, Slot::grainPitch,
                Slot::grainSpray, Slot::pan, Slot::autoPanRate, Slot::autoPanDepth });

    int position = 0;

    for (auto* control : order)
    {
        control->setWantsKeyboardFocus (true);
        control->setExplicitFocusOrder (++position);
    }

    // Tab cycles through this window's controls only, in a host as in the Standalone.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

//==============================================================================
float KorvaxEditor::getScale() const noexcept
{
    return (float) getWidth() / (float) designWidth;
}

int KorvaxEditor::modeIndexFromSlot (float modeSlot) noexcept
{
    return std::isfinite (modeSlot) && std::abs (modeSlot) < 1.0e6f ? (int) modeSlot : -1;
}

void KorvaxEditor::resized()
{
    constexpr int leftColumnX[] { 24, 122, 220, 318 };
    constexpr int grainX[] { 20, 112, 204, 296, 388 };
    constexpr int pannerX[] { 500, 592, 684 };

    using Bounds = juce::Rectangle<int>;
    const auto placeKnob = [this] (int slot, int x, int y)
    { knobFor (slot).setBounds (x, y, 80, 100); };

    aboutOverlay->setBounds (0, 0, designWidth, designHeight);
    if (assistantPanel != nullptr)
        assistantPanel->setBounds (0, 0, designWidth, designHeight);

    askButton->setBounds (604, 16, 92, 24);
    spectrum->setBounds (24, 72, 384, 78);

    constexpr int glitchSlots[] { Slot::amount, Slot::rate, Slot::crush, Slot::pitch };

    for (int i = 0; i < 4; ++i)
        placeKnob (glitchSlots[i], leftColumnX[i], 182);

    tempoSyncBar->setBounds (122, 298, 80, 14);

    for (int band = 0; band < numBands; ++band)
    {
        placeKnob (Slot::bandFreq1 + band, leftColumnX[band], 325);
        placeKnob (Slot::bandWidth1 + band, leftColumnX[band], 447);
    }

    constexpr int filterTopRow[] { Slot::cutoff, Slot::resonance, Slot::filterLfoRate };
    constexpr int filterBottomRow[] { Slot::filterLfoDepth, Slot::filterType, Slot::filterEnvelope };

    for (int i = 0; i < 3; ++i)
    {
        placeKnob (filterTopRow[i], leftColumnX[i], 595);
        placeKnob (filterBottomRow[i], leftColumnX[i], 717);
    }

    filterButton->setBounds (318, 631, 80, 28);

    xyPad->setBounds (434, 68, 330, 276);

    for (int k = 0; k < numModes; ++k)
        modeButtons[(size_t) k]->setBounds (434, 352 + 27 * k, 330, 23);

    scope->setBounds (434, 530, 330, 114);
    toggleButtons[0]->setBounds (434, 664, 162, 34);
    toggleButtons[1]->setBounds (602, 664, 162, 34);
    randomizeButton->setBounds (434, 706, 330, 34);
    knobFor (Slot::dryWet).setBounds (499, 748, 80, 80);
    knobFor (Slot::gain).setBounds (619, 748, 80, 80);

    constexpr int grainRow[] { Slot::grainMix, Slot::grainTime, Slot::grainFeedback, Slot::grainPitch, Slot::grainSpray };
    constexpr int pannerRow[] { Slot::pan, Slot::autoPanRate, Slot::autoPanDepth };

    for (int i = 0; i < 5; ++i)
        placeKnob (grainRow[i], grainX[i], 872);

    for (int i = 0; i < 3; ++i)
        placeKnob (pannerRow[i], pannerX[i], 872);

    // Each readout sits directly under its knob.
    for (int i = 0; i < numValueLabels; ++i)
    {
        const auto& knob = *knobs[(size_t) i];
        valueLabels[(size_t) i]->setBounds (Bounds (knob.getX(), knob.getBottom(), 80, 14));
    }

    // Children keep their design bounds and are drawn through one uniform scale; the resizer
    // and the tooltip window live in window pixels.
    const auto scale = juce::AffineTransform::scale (getScale());

    for (auto* child : getChildren())
    {
        if (child == tooltipWindow.get())
            continue;

        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
        {
            child->setTransform ({});
            ResizerSizeKeeper::place (*child);
            resizerSizeKeeper->track (child);
            continue;
        }

        child->setTransform (scale);
    }

    surfaceCache = {};
}

//==============================================================================
void KorvaxEditor::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The click mapped back into design coordinates, against the "?" box.
    const auto bx = (double) designWidth / getWidth() * e.x;
    const auto by = (double) designHeight / getHeight() * e.y;

    if (bx >= 714.0 && bx <= 736.0 && by >= 13.0 && by <= 33.0)
    {
        aboutOverlay->setVisible (true);
        aboutOverlay->toFront (true);
    }
}

//==============================================================================
bool KorvaxEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void KorvaxEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    isFileDragOver = true;
    repaint();
}

void KorvaxEditor::fileDragExit (const juce::StringArray&)
{
    isFileDragOver = false;
    repaint();
}

void KorvaxEditor::filesDropped (const juce::StringArray& files, int, int)
{
    isFileDragOver = false;
    repaint();

    if (files.isEmpty())
        return;

    // Decoded in the background, so a long file does not freeze the host's window; the result
    // comes back on the message thread, where a newer drop has already replaced an older one.
    processor.loadSampleFileInBackground (juce::File (files[0]),
                                          [safeThis = juce::Component::SafePointer<KorvaxEditor> (this)] (const juce::String& error)
                                          {
                                              if (safeThis == nullptr)
                                                  return;

                                              safeThis->repaint();

                                              if (error.isNotEmpty() && safeThis->showLoadError != nullptr)
                                                  safeThis->showLoadError ("Load error", error);
                                          });
}

//==============================================================================
// The processor's editor is made here, with the editor, so the engine depends on nothing of it.
juce::AudioProcessorEditor* KorvaxProcessor::createEditor()
{
    return new KorvaxEditor (*this);
}
