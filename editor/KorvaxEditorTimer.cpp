#include "editor/KorvaxEditor.h"

#include "editor/ParameterGestures.h"
#include "editor/RateMapping.h"
#include "engine/KorvaxProcessor.h"

#include <cmath>
#include <utility>

namespace
{
namespace Slot = vexatone::Slot;
namespace rateMapping = vexatone::rateMapping;

} // namespace

//==============================================================================
void KorvaxEditor::timerCallback()
{
    if (ticksFollowRefresh)
    {
        // The display's refresh drives the ticks; this only checks that it still comes.
        if (std::exchange (refreshSinceCheck, false))
            return;

        ticksFollowRefresh = false;
        startTimer (timerPeriodMs);
    }

    tick();
}

void KorvaxEditor::displayRefreshed (double nowMs)
{
    refreshSinceCheck = true;

    if (! ticksFollowRefresh)
    {
        ticksFollowRefresh = true;
        lastRefreshMs = nowMs;
        msTowardsTick = 0.0;
        startTimer (refreshWatchPeriodMs);
    }

    // A refresh period rarely divides the tick period: what is left over counts towards the
    // next tick, so ticks keep 33 ms apart on average. A stall does not turn into a burst.
    msTowardsTick = juce::jmin (msTowardsTick + (nowMs - lastRefreshMs), 2.0 * timerPeriodMs);
    lastRefreshMs = nowMs;

    if (msTowardsTick < timerPeriodMs)
        return;

    msTowardsTick -= timerPeriodMs;
    tick();
}

void KorvaxEditor::tick()
{
    // The displays first: they show the sound, the controls only follow the slots.
    scope->advance (timerPeriodMs);
    spectrum->advance (timerPeriodMs);
    hoverTip.advance (juce::Time::getMillisecondCounter());

    // The editor's clock stands in for the hand-overs' own timers while it runs.
    processor.flushToHost();

    for (auto [knob, slot] : knobSlots)
    {
        auto target = processor.getSlotValue (slot);

        if (slot == Slot::rate)
            target = rateMapping::rateHzToPosition (target);

        // A slot that holds no number leaves the knob where it is.
        if (std::isnan (target))
            continue;

        if (controlGivesSlot (slot, slot == Slot::rate ? rateMapping::positionToRateHz (knob->getValue()) : knob->getValue()))
            continue;

        target = juce::jlimit (knob->minValue, knob->maxValue, target);

        if (target != knob->getValue())
            knob->setValueSilently (target);
    }

    const auto mode = modeIndexFromSlot (processor.getSlotValue (Slot::mode));
    const auto engaged = processor.glitchEngaged.load();

    for (int i = 0; i < numModes; ++i)
        modeButtons[(size_t) i]->setToggleState (engaged && i == mode, juce::dontSendNotification);

    toggleButtons[0]->setToggleState (vexatone::isSwitchOn (processor.getSlotValue (Slot::freeze)), juce::dontSendNotification);
    toggleButtons[1]->setToggleState (vexatone::isSwitchOn (processor.getSlotValue (Slot::reverse)), juce::dontSendNotification);
    mirrorFilterButton();
    showDivision (getDivisionIndex());

    // Only a real move repaints the pad: an idle editor should cost nothing. An axis the user
    // left between grid points stays where it is, as the knobs do.
    const auto padX = controlGivesSlot (Slot::rate, rateMapping::positionToRateHz (xyPad->padX))
                          ? xyPad->padX
                          : rateMapping::rateHzToPosition (processor.getSlotValue (Slot::rate));
    const auto padY = controlGivesSlot (Slot::amount, xyPad->padY) ? xyPad->padY : processor.getSlotValue (Slot::amount);

    if (! std::isnan (padX) && ! std::isnan (padY)
        && (juce::jlimit (0.0f, 1.0f, padX) != xyPad->padX || juce::jlimit (0.0f, 1.0f, padY) != xyPad->padY))
        xyPad->setPosition (padX, padY);

    // A synced rate changes with the host's tempo while the knob stands still.
    auto& rateKnob = knobFor (Slot::rate);

    if (const auto shownHz = getShownRateHz (rateKnob.getValue()); shownHz != rateKnobShownHz)
    {
        rateKnobShownHz = shownHz;
        rateKnob.repaint();
    }

    updateValueLabels();
    mirrorPatternStrip();
    presetBar->refresh();
}

void KorvaxEditor::mirrorFilterButton()
{
    // Compared as it stands, with no string made at each of the 30 ticks a second.
    const auto on = vexatone::isSwitchOn (processor.getSlotValue (Slot::filterOn));
    const auto* text = on ? "FILTER ON" : "FILTER OFF";

    if (filterButton->getToggleState() != on)
        filterButton->setToggleState (on, juce::dontSendNotification);

    if (filterButton->getButtonText() != text)
        filterButton->setButtonText (text);
}

bool KorvaxEditor::controlGivesSlot (int slot, float controlValue) const noexcept
{
    auto* parameter = processor.getParameterForSlot (slot);

    if (parameter == nullptr || ! std::isfinite (controlValue))
        return false;

    // The same round trip an assignment to the parameter makes.
    const auto snapped = parameter->convertFrom0to1 (parameter->convertTo0to1 (controlValue));
    const auto slotValue = processor.getSlotValue (slot);
    const auto tolerance = juce::jmax (1.0e-3f * parameter->getNormalisableRange().interval, 1.0e-6f * std::abs (slotValue));

    return std::abs (snapped - slotValue) <= tolerance;
}

int KorvaxEditor::getDivisionIndex() const noexcept
{
    // The tempo bar counts its divisions from 0, with -1 for off; the parameter's "Off" is 0.
    return (int) processor.getSlotValue (Slot::division) - 1;
}

float KorvaxEditor::getSyncedRateHz() const noexcept
{
    const auto division = (int) processor.getSlotValue (Slot::division);
    const auto bpm = processor.hostBpm.load();

    // The processor's own condition for a synced rate.
    if (division <= 0 || division >= (int) std::size (vexatone::divisionBeats) || ! (bpm > 0.0f) || ! std::isfinite (bpm))
        return -1.0f;

    return bpm / 60.0f / vexatone::divisionBeats[division];
}

float KorvaxEditor::getShownRateHz (float position) const noexcept
{
    const auto syncedHz = getSyncedRateHz();
    return syncedHz >= 0.0f ? syncedHz : rateMapping::positionToRateHz (position);
}

//==============================================================================
void KorvaxEditor::handleModeClick (int modeIndex)
{
    const auto on = modeButtons[(size_t) modeIndex]->getToggleState();
    const ParameterGestures gesture (processor, { Slot::mode });

    // The mode changes even when the click darkens the lit button.
    processor.setSlotValue (Slot::mode, (float) modeIndex);

    if (on)
    {
        for (int i = 0; i < numModes; ++i)
            if (i != modeIndex)
                modeButtons[(size_t) i]->setToggleState (false, juce::dontSendNotification);

        processor.glitchEngaged.store (true);
        processor.triggerPending.store (true);
    }
    else
    {
        processor.glitchEngaged.store (false);
    }
}

void KorvaxEditor::handleDivisionChange (int divisionIndex)
{
    const ParameterGestures gesture (processor, { Slot::division });
    processor.setSlotValue (Slot::division, (float) (divisionIndex + 1));
    showDivision (divisionIndex);
    updateValueLabels();
}

void KorvaxEditor::showDivision (int divisionIndex)
{
    tempoSyncBar->setSelectedDivision (divisionIndex);

    // A synced rate ignores the knob, so the knob shows it is out of play.
    knobFor (Slot::rate).setAlpha (tempoSyncBar->selectedDivision < 0 ? 1.0f : dimmedRateAlpha);
}

void KorvaxEditor::randomize()
{
    juce::Random random;
    random.setSeedRandomly();

    const auto amount = random.nextFloat();
    const auto position = random.nextFloat();
    const auto crush = 0.7f * random.nextFloat();
    const auto& pitchRange = vexatone::parameterSpecFor (Slot::pitch);
    const auto pitch = (pitchRange.maxValue - pitchRange.minValue) * random.nextFloat() + pitchRange.minValue;
    const auto mode = juce::jlimit (0, numModes - 1, (int) ((float) numModes * random.nextFloat()));

    const ParameterGestures gesture (processor, { Slot::amount, Slot::rate, Slot::crush, Slot::pitch, Slot::mode });

    processor.setSlotValue (Slot::amount, amount);
    processor.setSlotValue (Slot::rate, rateMapping::positionToRateHz (position));
    processor.setSlotValue (Slot::crush, crush);
    processor.setSlotValue (Slot::pitch, pitch);
    processor.setSlotValue (Slot::mode, (float) mode);

    knobFor (Slot::amount).setValue (amount);
    knobFor (Slot::rate).setValue (position);
    knobFor (Slot::crush).setValue (crush);
    knobFor (Slot::pitch).setValue (pitch);

    xyPad->setPosition (position, amount);

    for (auto& button : modeButtons)
        button->setToggleState (false, juce::dontSendNotification);

    modeButtons[(size_t) mode]->setToggleState (true, juce::dontSendNotification);

    updateValueLabels();
}
