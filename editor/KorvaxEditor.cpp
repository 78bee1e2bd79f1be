#include "editor/KorvaxEditor.h"

#include "app/JuceCompat.h"
#include "editor/EditorLayout.h"
#include "editor/EditorWindowSize.h"
#include "editor/ParameterGestures.h"
#include "editor/RateMapping.h"
#include "engine/KorvaxProcessor.h"
#include "engine/MetaFilter.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
namespace Slot = vexatone::Slot;
namespace rateMapping = vexatone::rateMapping;

static_assert (KorvaxEditor::numModes == vexatone::modeNames.count, "one mode button for each named mode");

/** What an event of each mode does, for the mode buttons' tips. */
const std::array<const char*, KorvaxEditor::numModes> modeDescriptions {
    "Repeats a captured slice of the input, forwards or reversed.",
    "Quantises the amplitude coarsely and saturates it.",
    "Ring-modulates with a sine whose frequency follows the rate.",
    "Chops the signal with a square gate at the rate.",
    "Records 1.2 s of input, then replays it slowed down.",
    "Random gain jumps and polarity flips.",
};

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
/** Hears the mouse over the editor and every control in it, without polling, for the tips. */
class KorvaxEditor::MouseMoveWatcher final : public juce::MouseListener
{
public:
    explicit MouseMoveWatcher (KorvaxEditor& e) : editor (e) {}

    void mouseEnter (const juce::MouseEvent& e) override { moved (e); }
    void mouseMove (const juce::MouseEvent& e) override { moved (e); }
    void mouseDrag (const juce::MouseEvent& e) override { moved (e); }
    void mouseExit (const juce::MouseEvent&) override { editor.hoverTip.mouseLeft (juce::Time::getMillisecondCounter()); }
    void mouseDown (const juce::MouseEvent&) override { editor.hoverTip.mousePressed(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { editor.hoverTip.mousePressed(); }

private:
    KorvaxEditor& editor;

    void moved (const juce::MouseEvent& e)
    {
        // The event names the component under the mouse, however deep in the editor.
        if (e.eventComponent != nullptr)
            editor.hoverTip.mouseMovedOver (*e.eventComponent, e.getEventRelativeTo (&editor).getPosition(),
                                            juce::Time::getMillisecondCounter());
    }
};

/** Holds the controls, laid out in design units, under the one scale of the window. JUCE saves,
    transforms and clips its graphics state for every transformed child at every repaint, even one
    far from what is repainted: one transformed layer costs that once, and its own children are
    passed over by their bounds. */
class KorvaxEditor::DesignLayer final : public juce::Component
{
public:
    DesignLayer()
    {
        // Clicks between the controls reach the editor's surface (the "?" box).
        setInterceptsMouseClicks (false, true);
    }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }
};

//==============================================================================
KorvaxEditor::KorvaxEditor (KorvaxProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      resizerSizeKeeper (std::make_unique<ResizerSizeKeeper>())
{
    // The cached surface covers every pixel.
    setOpaque (true);

    designLayer = std::make_unique<DesignLayer>();
    addAndMakeVisible (*designLayer);

    spectrum = std::make_unique<SpectrumAnalyzer> (processor, SpectrumAnalyzer::Refresh::byOwner);
    addAndMakeVisible (*spectrum);

    for (const auto& spec : vexatone::knobSpecs)
    {
        knobs.push_back (makeKnob (spec));
        designLayer->addAndMakeVisible (*knobs.back());
        knobSlots.emplace_back (knobs.back().get(), spec.slot);
    }

    const auto filterOn = vexatone::isSwitchOn (processor.getSlotValue (Slot::filterOn));
    filterButton = std::make_unique<GlitchModeButton> (filterOn ? "FILTER ON" : "FILTER OFF", modeAccent);
    filterButton->setToggleState (filterOn, juce::dontSendNotification);
    filterButton->setClickingTogglesState (true);
    designLayer->addAndMakeVisible (*filterButton);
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
        designLayer->addAndMakeVisible (*valueLabels.back());
    }

    xyPad = std::make_unique<GlitchXYPad>();
    designLayer->addAndMakeVisible (*xyPad);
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
        button = std::make_unique<GlitchModeButton> (vexatone::modeNames[i], modeAccent);
        button->setTooltip (juce::String (modeDescriptions[(size_t) i]) + " Click to play it until clicked again.");
        button->setClickingTogglesState (true);
        designLayer->addAndMakeVisible (*button);
        button->onClick = [this, i]
        { handleModeClick (i); };
    }

    scope = std::make_unique<GlitchOscilloscope> (processor, GlitchOscilloscope::Refresh::byOwner);
    addAndMakeVisible (*scope);

    toggleButtons[0] = std::make_unique<GlitchModeButton> ("FREEZE", freezeAccent);
    toggleButtons[1] = std::make_unique<GlitchModeButton> ("REVERSE", reverseAccent);
    toggleButtons[0]->setTooltip ("Keeps a glitch event of the selected mode going; a stutter keeps replaying its slice.");
    toggleButtons[1]->setTooltip ("Plays stutter slices backwards.");
    const std::array<int, 2> toggleSlots { Slot::freeze, Slot::reverse };

    for (size_t i = 0; i < toggleButtons.size(); ++i)
    {
        auto& button = *toggleButtons[i];
        button.setClickingTogglesState (true);
        designLayer->addAndMakeVisible (button);
        button.onClick = [this, &button, slot = toggleSlots[i]]
        {
            const ParameterGestures gesture (processor, { slot });
            processor.setSlotValue (slot, button.getToggleState() ? 1.0f : 0.0f);
        };
    }

    randomizeButton = std::make_unique<GlitchActionButton> ("RANDOMIZE", randomizeAccent);
    designLayer->addAndMakeVisible (*randomizeButton);
    randomizeButton->onClick = [this]
    { randomize(); };

    tempoSyncBar = std::make_unique<TempoSyncBar>();
    designLayer->addAndMakeVisible (*tempoSyncBar);
    tempoSyncBar->onDivisionChange = [this] (int division)
    { handleDivisionChange (division); };

    // A reopened editor shows the division still in force.
    showDivision (getDivisionIndex());

    updateValueLabels();

    aboutOverlay = std::make_unique<AboutOverlay>();
    addChildComponent (*aboutOverlay);

    askButton = std::make_unique<HeaderButton> ("ASK");
    askButton->setTooltip ("Describe a sound in words and let the assistant set the knobs.");
    designLayer->addAndMakeVisible (*askButton);
    askButton->onClick = [this]
    {
        // Made at the first use: its text fields listen to the mouse everywhere, and with them
        // the desktop polls the mouse even while the card is hidden. Once made it stays, with
        // its texts and any request in flight.
        if (assistantPanel == nullptr)
        {
            assistantPanel = std::make_unique<AssistantPanel> (processor);
            addChildComponent (*assistantPanel);
            assistantPanel->setBounds (0, 0, designWidth, designHeight);
            assistantPanel->setTransform (juce::AffineTransform::scale (getScale()));
        }

        assistantPanel->open();
    };

    presetBar = std::make_unique<PresetBar> (processor);
    designLayer->addAndMakeVisible (*presetBar);

    buildPatternStrip();

    showLoadError = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizeLimits (minWidth, designHeight / 2, maxWidth, designHeight * 2);

    // The size the user chose last, or the design's, as large as the display lets the whole
    // window be.
    namespace windowSize = vexatone::editorWindowSize;
    auto openWidth = windowSize::loadRememberedWidth().value_or (designWidth);

    if (const auto userArea = windowSize::primaryUserArea())
        openWidth = windowSize::fittingWidth (openWidth, *userArea, windowSize::chromeFor (processor.wrapperType),
                                              designWidth, designHeight, minWidth, maxWidth);
    else
        openWidth = juce::jlimit (minWidth, maxWidth, openWidth);

    setSize (openWidth, heightForWidth (openWidth));
    openedWidth = openWidth;

    setUpKeyboardFocus();
    rateKnobShownHz = getShownRateHz (knobFor (Slot::rate).getValue());

    addChildComponent (hoverTip);
    mouseMoveWatcher = std::make_unique<MouseMoveWatcher> (*this);
    addMouseListener (mouseMoveWatcher.get(), true);

    startTimer (timerPeriodMs);
    processor.addHostFlusher();
    refreshAttachment = juce::VBlankAttachment (this, [this]
                                                { displayRefreshed (juce::Time::getMillisecondCounterHiRes()); });
}

KorvaxEditor::~KorvaxEditor()
{
    // A size the user chose is the one the next window opens at.
    if (getWidth() != openedWidth && juce::isPositiveAndNotGreaterThan (getWidth(), maxWidth))
        vexatone::editorWindowSize::rememberWidth (getWidth());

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

    // The dial names the filter type its readout names, from the filter's own rule.
    if (spec.readout == vexatone::ReadoutFormat::filterType)
        knob->textFromValue = [] (float value)
        { return juce::String (MetaFilter::typeName (MetaFilter::typeFromSlot (value))); };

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
    // Tab follows the layout: section by section, and in each row by row, left to right.
    std::vector<juce::Component*> order { presetBar.get(), askButton.get(), tempoSyncBar.get(), filterButton.get(), xyPad.get(),
                                          toggleButtons[0].get(), toggleButtons[1].get(), randomizeButton.get(),
                                          seqButton.get(), stepsBox.get(), stepLengthBox.get(), quantiseBox.get(),
                                          holdButton.get(), autoButton.get(), tempoBox.get(), patternStrip.get() };

    for (auto& knob : knobs)
        order.push_back (knob.get());

    for (auto& button : modeButtons)
        order.push_back (button.get());

    const auto placeOf = [] (const juce::Component* c)
    {
        return std::make_tuple (vexatone::editorLayout::sectionIndexOf (c->getBounds()), c->getY(), c->getX());
    };

    std::stable_sort (order.begin(), order.end(), [&placeOf] (const juce::Component* a, const juce::Component* b)
                      { return placeOf (a) < placeOf (b); });

    int position = 0;

    for (auto* control : order)
    {
        // The preset bar's own buttons take the focus, in their order, at the bar's place.
        control->setWantsKeyboardFocus (control != presetBar.get());
        control->setExplicitFocusOrder (++position);
    }

    int inBar = 0;

    for (auto* button : { &presetBar->getPreviousButton(), &presetBar->getNameButton(), &presetBar->getNextButton() })
    {
        button->setWantsKeyboardFocus (true);
        button->setExplicitFocusOrder (++inBar);
    }

    // Tab cycles through this window's controls only, in a host as in the Standalone.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

//==============================================================================
int KorvaxEditor::heightForWidth (int width) noexcept
{
    return juce::roundToInt ((double) width * designHeight / designWidth);
}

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
    namespace layout = vexatone::editorLayout;

    designLayer->setBounds (0, 0, designWidth, designHeight);
    aboutOverlay->setBounds (0, 0, designWidth, designHeight);
    if (assistantPanel != nullptr)
        assistantPanel->setBounds (0, 0, designWidth, designHeight);

    askButton->setBounds (layout::askButton.toRect());
    presetBar->setBounds (layout::presetBar.toRect());
    spectrum->setBounds (layout::spectrum.toRect());
    tempoSyncBar->setBounds (layout::tempoSyncBar.toRect());
    filterButton->setBounds (layout::filterButton.toRect());
    xyPad->setBounds (layout::xyPad.toRect());

    for (int k = 0; k < numModes; ++k)
        modeButtons[(size_t) k]->setBounds (layout::firstModeButton.toRect().translated (0, layout::modeButtonStep * k));

    scope->setBounds (layout::scope.toRect());
    toggleButtons[0]->setBounds (layout::freezeButton.toRect());
    toggleButtons[1]->setBounds (layout::reverseButton.toRect());
    randomizeButton->setBounds (layout::randomizeButton.toRect());

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (layout::knobBoundsFor (vexatone::knobSpecs[i].slot).toRect());

    layOutPatternStrip();

    // Each readout sits directly under its knob.
    for (int i = 0; i < numValueLabels; ++i)
    {
        const auto& knob = *knobs[(size_t) i];
        valueLabels[(size_t) i]->setBounds (knob.getX(), knob.getBottom(), knob.getWidth(), layout::readoutHeight);
    }

    // The controls keep their design bounds in the layer, and the layer and the overlays are
    // drawn through one uniform scale; the resizer and the tip live in window pixels,
    // and so do the displays: they compose their frames in the screen's pixels, which a scaling
    // transform would resample 30 times a second.
    const auto scale = juce::AffineTransform::scale (getScale());

    for (RefreshedDisplay* display : { static_cast<RefreshedDisplay*> (spectrum.get()), static_cast<RefreshedDisplay*> (scope.get()) })
    {
        display->setTransform ({});
        display->setBounds (display->getBounds().toFloat().transformedBy (scale).toNearestInt());
        display->setDesignScale (getScale());
    }

    for (auto* child : getChildren())
    {
        if (child == &hoverTip || child == spectrum.get() || child == scope.get())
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
bool KorvaxEditor::isOverAboutBox (juce::Point<int> position) const noexcept
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;

    // The position mapped back into design coordinates, against the "?" box.
    const auto bx = (double) designWidth / getWidth() * position.x;
    const auto by = (double) designHeight / getHeight() * position.y;

    const auto& box = vexatone::editorLayout::aboutBox;
    return bx >= box.x && bx <= box.x + box.w && by >= box.y && by <= box.y + box.h;
}

void KorvaxEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isOverAboutBox (e.getPosition()))
    {
        aboutOverlay->setVisible (true);
        aboutOverlay->toFront (true);
    }
}

juce::String KorvaxEditor::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String KorvaxEditor::getTooltipAt (juce::Point<int> position) const
{
    // The surface's only control is the painted "?" box.
    return isOverAboutBox (position) ? "About Vexatone: version, formats and makers." : juce::String();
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
