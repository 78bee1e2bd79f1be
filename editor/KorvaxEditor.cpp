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

const std::array<float, KorvaxEditor::numBands> bandFreqInitials { 200.0f, 800.0f, 3000.0f, 8000.0f };
const std::array<const char*, KorvaxEditor::numModes> modeNames { "STUTTER", "CRUSH", "MODULATOR",
                                                                  "GATER", "STRETCHER", "SCATTER" };

const juce::Colour modeAccent { 0xFF9933FF };
const juce::Colour freezeAccent { 0xFF22AAFF };
const juce::Colour reverseAccent { 0xFF22FF88 };
const juce::Colour randomizeAccent { 0xFFBB44FF };
const juce::Colour readoutColour { 0xFFCC99FF };

constexpr int mirrorPeriodMs = 33;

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
    const auto nice = power * (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0);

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
KorvaxEditor::KorvaxEditor (KorvaxProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      resizerSizeKeeper (std::make_unique<ResizerSizeKeeper>())
{
    // The cached surface covers every pixel.
    setOpaque (true);

    spectrum = std::make_unique<SpectrumAnalyzer> (processor);
    addAndMakeVisible (*spectrum);

    amountKnob = makeKnob ("AMOUNT", 0.0f, 1.0f, 0.0f, "Intensity of the glitch effect.");
    rateKnob = makeKnob ("RATE", 0.0f, 1.0f, 0.5f, "How often glitch events fire.");
    crushKnob = makeKnob ("BIT CRUSH", 0.0f, 1.0f, 0.0f, "Bit reduction for digital grit.");
    pitchKnob = makeKnob ("PITCH", -12.0f, 12.0f, 0.0f, "Granular pitch shift in semitones.");
    rateKnob->textFromValue = [this] (float position)
    {
        return rateMapping::rateHzText (getShownRateHz (position)) + " Hz";
    };

    for (auto* knob : { amountKnob.get(), rateKnob.get(), crushKnob.get(), pitchKnob.get() })
        addAndMakeVisible (*knob);

    for (int band = 0; band < numBands; ++band)
    {
        const juce::String name (bandNames[band]);
        bandFreqKnobs.push_back (makeKnob (name + " FREQ", 20.0f, 20000.0f, bandFreqInitials[(size_t) band],
                                           name + " side-EQ band frequency."));
        bandWidthKnobs.push_back (makeKnob (name + " WIDTH", 0.0f, 1.0f, 0.5f, name + " stereo width."));
        addAndMakeVisible (*bandFreqKnobs.back());
        addAndMakeVisible (*bandWidthKnobs.back());
    }

    cutoffKnob = makeKnob ("CUTOFF", 20.0f, 20000.0f, 1000.0f, {});
    resonanceKnob = makeKnob ("RESONANCE", 0.1f, 10.0f, 0.707f, {});
    lfoFreqKnob = makeKnob ("LFO FREQ", 0.1f, 10.0f, 0.5f, {});
    filterDepthKnob = makeKnob ("DEPTH", 0.0f, 1.0f, 0.0f, {});
    filterModeKnob = makeKnob ("MODE", 0.0f, 1.0f, 0.0f, {});
    envFollowKnob = makeKnob ("ENV FOLLOW", 0.0f, 1.0f, 0.0f, {});

    for (auto* knob : { cutoffKnob.get(), resonanceKnob.get(), lfoFreqKnob.get(),
                        filterDepthKnob.get(), filterModeKnob.get(), envFollowKnob.get() })
        addAndMakeVisible (*knob);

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

    masterKnob = makeKnob ("MASTER", -40.0f, 40.0f, 0.0f, {});
    addAndMakeVisible (*masterKnob);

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
        rateKnob->setValue (x);
        amountKnob->setValue (y);
        updateValueLabels();
    };
    xyPad->onDragStart = [this] { ParameterGestures::begin (processor, { Slot::rate, Slot::amount }); };
    xyPad->onDragEnd = [this] { ParameterGestures::end (processor, { Slot::rate, Slot::amount }); };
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
        button->onClick = [this, i] { handleModeClick (i); };
    }

    scope = std::make_unique<GlitchOscilloscope> (processor);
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
    randomizeButton->onClick = [this] { randomize(); };

    dryWetKnob = makeKnob ("DRY/WET", 0.0f, 1.0f, 1.0f, "Blend between dry input and processed signal.");
    addAndMakeVisible (*dryWetKnob);

    // Plain knobs write their slot; those with a readout refresh the labels too.
    const auto wire = [this] (RotaryKnob& knob, int slot, bool hasReadout)
    {
        knob.onValueChange = [this, slot, hasReadout] (float value)
        {
            processor.setSlotValue (slot, value);

            if (hasReadout)
                updateValueLabels();
        };
    };

    wire (*dryWetKnob, Slot::dryWet, false);

    amountKnob->onValueChange = [this] (float value)
    {
        processor.setSlotValue (Slot::amount, value);
        xyPad->setPosition (xyPad->padX, value);
        updateValueLabels();
    };

    rateKnob->onValueChange = [this] (float position)
    {
        processor.setSlotValue (Slot::rate, rateMapping::positionToRateHz (position));
        xyPad->setPosition (position, xyPad->padY);
        updateValueLabels();
    };

    wire (*crushKnob, Slot::crush, true);
    wire (*pitchKnob, Slot::pitch, true);

    for (int band = 0; band < numBands; ++band)
        wire (*bandFreqKnobs[(size_t) band], Slot::bandFreq1 + band, true);

    for (int band = 0; band < numBands; ++band)
        wire (*bandWidthKnobs[(size_t) band], Slot::bandWidth1 + band, true);

    wire (*cutoffKnob, Slot::cutoff, true);
    wire (*resonanceKnob, Slot::resonance, true);
    wire (*lfoFreqKnob, Slot::filterLfoRate, true);
    wire (*filterDepthKnob, Slot::filterLfoDepth, true);
    wire (*filterModeKnob, Slot::filterType, true);
    wire (*envFollowKnob, Slot::filterEnvelope, true);
    wire (*masterKnob, Slot::gain, true);

    tempoSyncBar = std::make_unique<TempoSyncBar>();
    addAndMakeVisible (*tempoSyncBar);
    tempoSyncBar->onDivisionChange = [this] (int division) { handleDivisionChange (division); };

    // A reopened editor shows the division still in force.
    showDivision (processor.syncDivisionIndex.load());

    grainMixKnob = makeKnob ("GRAIN MIX", 0.0f, 1.0f, 0.0f, "Grain delay dry/wet mix.");
    grainTimeKnob = makeKnob ("TIME", 10.0f, 1000.0f, 250.0f, "Grain delay time in milliseconds.");
    grainFeedbackKnob = makeKnob ("FEEDBACK", 0.0f, 0.95f, 0.3f, "Grain delay feedback amount.");
    grainPitchKnob = makeKnob ("GR PITCH", -12.0f, 12.0f, 0.0f, "Transpose the delayed grains in semitones.");
    grainSprayKnob = makeKnob ("SPRAY", 0.0f, 1.0f, 0.2f, "Randomize grain positions for a diffuse cloud.");
    panKnob = makeKnob ("PAN", -1.0f, 1.0f, 0.0f, "Manual stereo pan position.");
    autoPanRateKnob = makeKnob ("AUTO RATE", 0.0f, 10.0f, 0.0f, "Auto-pan LFO speed.");
    autoPanDepthKnob = makeKnob ("AUTO DEPTH", 0.0f, 1.0f, 0.0f, "Auto-pan depth (0 = off).");

    const std::pair<RotaryKnob*, int> grainAndPanner[] {
        { grainMixKnob.get(), Slot::grainMix },       { grainTimeKnob.get(), Slot::grainTime },
        { grainFeedbackKnob.get(), Slot::grainFeedback }, { grainPitchKnob.get(), Slot::grainPitch },
        { grainSprayKnob.get(), Slot::grainSpray },   { panKnob.get(), Slot::pan },
        { autoPanRateKnob.get(), Slot::autoPanRate }, { autoPanDepthKnob.get(), Slot::autoPanDepth },
    };

    for (auto [knob, slot] : grainAndPanner)
    {
        addAndMakeVisible (*knob);
        wire (*knob, slot, false);
    }

    knobSlots = { { amountKnob.get(), Slot::amount }, { rateKnob.get(), Slot::rate },
                  { crushKnob.get(), Slot::crush }, { pitchKnob.get(), Slot::pitch } };

    for (int band = 0; band < numBands; ++band)
    {
        knobSlots.emplace_back (bandFreqKnobs[(size_t) band].get(), Slot::bandFreq1 + band);
        knobSlots.emplace_back (bandWidthKnobs[(size_t) band].get(), Slot::bandWidth1 + band);
    }

    knobSlots.insert (knobSlots.end(),
                      { { cutoffKnob.get(), Slot::cutoff }, { resonanceKnob.get(), Slot::resonance },
                        { lfoFreqKnob.get(), Slot::filterLfoRate }, { filterDepthKnob.get(), Slot::filterLfoDepth },
                        { filterModeKnob.get(), Slot::filterType }, { envFollowKnob.get(), Slot::filterEnvelope },
                        { masterKnob.get(), Slot::gain }, { dryWetKnob.get(), Slot::dryWet } });
    knobSlots.insert (knobSlots.end(), std::begin (grainAndPanner), std::end (grainAndPanner));

    // Every knob reports its changes to the host as gestures and steps on its parameter's grid.
    for (auto [knob, slot] : knobSlots)
    {
        addGestureHooks (*knob, slot);

        // RATE turns a position 0..1, whose hundredth is the knob's own default step.
        if (auto* parameter = processor.getParameterForSlot (slot); parameter != nullptr && slot != Slot::rate)
            knob->stepSize = keyboardStepFor (*parameter, *knob);
    }

    labelSourceKnobs = { amountKnob.get(), rateKnob.get(), crushKnob.get(), pitchKnob.get(),
                         bandFreqKnobs[0].get(), bandWidthKnobs[0].get(), bandFreqKnobs[1].get(), bandWidthKnobs[1].get(),
                         bandFreqKnobs[2].get(), bandWidthKnobs[2].get(), bandFreqKnobs[3].get(), bandWidthKnobs[3].get(),
                         cutoffKnob.get(), resonanceKnob.get(), lfoFreqKnob.get(), filterDepthKnob.get(),
                         filterModeKnob.get(), masterKnob.get(), envFollowKnob.get() };

    updateValueLabels();

    aboutOverlay = std::make_unique<AboutOverlay>();
    addChildComponent (*aboutOverlay);

    askButton = std::make_unique<HeaderButton> ("ASK");
    askButton->setTooltip ("Describe a sound in words and let the assistant set the knobs.");
    addAndMakeVisible (*askButton);
    assistantPanel = std::make_unique<AssistantPanel> (processor);
    addChildComponent (*assistantPanel);
    askButton->onClick = [this] { assistantPanel->open(); };

    showLoadError = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize (designWidth, designHeight);

    setUpKeyboardFocus();
    rateKnobShownHz = getShownRateHz (rateKnob->getValue());

    startTimer (mirrorPeriodMs);

    // A child of the editor, so each instance in a host shows only its own tips.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
}

KorvaxEditor::~KorvaxEditor()
{
    stopTimer();
}

//==============================================================================
std::unique_ptr<RotaryKnob> KorvaxEditor::makeKnob (const juce::String& caption, float minValue, float maxValue,
                                                    float initialValue, const juce::String& tooltip)
{
    auto knob = std::make_unique<RotaryKnob> (caption, minValue, maxValue, initialValue);

    if (tooltip.isNotEmpty())
        knob->setTooltip (tooltip);

    return knob;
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
    std::vector<juce::Component*> order { askButton.get(), amountKnob.get(), rateKnob.get(), crushKnob.get(), pitchKnob.get(),
                                          tempoSyncBar.get() };

    for (auto& knob : bandFreqKnobs)
        order.push_back (knob.get());

    for (auto& knob : bandWidthKnobs)
        order.push_back (knob.get());

    order.insert (order.end(), { cutoffKnob.get(), resonanceKnob.get(), lfoFreqKnob.get(), filterButton.get(),
                                 filterDepthKnob.get(), filterModeKnob.get(), envFollowKnob.get(), xyPad.get() });

    for (auto& button : modeButtons)
        order.push_back (button.get());

    order.insert (order.end(), { toggleButtons[0].get(), toggleButtons[1].get(), randomizeButton.get(),
                                 dryWetKnob.get(), masterKnob.get(), grainMixKnob.get(), grainTimeKnob.get(),
                                 grainFeedbackKnob.get(), grainPitchKnob.get(), grainSprayKnob.get(),
                                 panKnob.get(), autoPanRateKnob.get(), autoPanDepthKnob.get() });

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
    const auto knobAt = [] (int x, int y) { return Bounds (x, y, 80, 100); };
    const auto labelAt = [] (int x, int y) { return Bounds (x, y, 80, 14); };

    aboutOverlay->setBounds (0, 0, designWidth, designHeight);
    assistantPanel->setBounds (0, 0, designWidth, designHeight);
    askButton->setBounds (604, 16, 92, 24);
    spectrum->setBounds (24, 72, 384, 78);

    RotaryKnob* const glitchKnobs[] { amountKnob.get(), rateKnob.get(), crushKnob.get(), pitchKnob.get() };

    for (int i = 0; i < 4; ++i)
    {
        glitchKnobs[i]->setBounds (knobAt (leftColumnX[i], 182));
        valueLabels[(size_t) i]->setBounds (labelAt (leftColumnX[i], 282));
    }

    tempoSyncBar->setBounds (122, 298, 80, 14);

    for (int band = 0; band < numBands; ++band)
    {
        const auto x = leftColumnX[band];
        bandFreqKnobs[(size_t) band]->setBounds (knobAt (x, 325));
        valueLabels[(size_t) (4 + 2 * band)]->setBounds (labelAt (x, 425));
        bandWidthKnobs[(size_t) band]->setBounds (knobAt (x, 447));
        valueLabels[(size_t) (5 + 2 * band)]->setBounds (labelAt (x, 547));
    }

    RotaryKnob* const filterTopRow[] { cutoffKnob.get(), resonanceKnob.get(), lfoFreqKnob.get() };
    RotaryKnob* const filterBottomRow[] { filterDepthKnob.get(), filterModeKnob.get(), envFollowKnob.get() };
    constexpr int filterTopLabels[] { 12, 13, 14 };
    constexpr int filterBottomLabels[] { 15, 16, 18 };

    for (int i = 0; i < 3; ++i)
    {
        filterTopRow[i]->setBounds (knobAt (leftColumnX[i], 595));
        valueLabels[(size_t) filterTopLabels[i]]->setBounds (labelAt (leftColumnX[i], 695));
        filterBottomRow[i]->setBounds (knobAt (leftColumnX[i], 717));
        valueLabels[(size_t) filterBottomLabels[i]]->setBounds (labelAt (leftColumnX[i], 817));
    }

    filterButton->setBounds (318, 631, 80, 28);

    xyPad->setBounds (434, 68, 330, 276);

    for (int k = 0; k < numModes; ++k)
        modeButtons[(size_t) k]->setBounds (434, 352 + 27 * k, 330, 23);

    scope->setBounds (434, 530, 330, 114);
    toggleButtons[0]->setBounds (434, 664, 162, 34);
    toggleButtons[1]->setBounds (602, 664, 162, 34);
    randomizeButton->setBounds (434, 706, 330, 34);
    dryWetKnob->setBounds (499, 748, 80, 80);
    masterKnob->setBounds (619, 748, 80, 80);
    valueLabels[17]->setBounds (labelAt (619, 828));

    RotaryKnob* const grainRow[] { grainMixKnob.get(), grainTimeKnob.get(), grainFeedbackKnob.get(),
                                   grainPitchKnob.get(), grainSprayKnob.get() };
    RotaryKnob* const pannerRow[] { panKnob.get(), autoPanRateKnob.get(), autoPanDepthKnob.get() };

    for (int i = 0; i < 5; ++i)
        grainRow[i]->setBounds (knobAt (grainX[i], 872));

    for (int i = 0; i < 3; ++i)
        pannerRow[i]->setBounds (knobAt (pannerX[i], 872));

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
