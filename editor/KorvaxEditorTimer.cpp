#include "editor/KorvaxEditor.h"

#include "editor/RateMapping.h"
#include "engine/KorvaxProcessor.h"

#include <cmath>

namespace
{
namespace Slot = vexatone::Slot;
namespace rateMapping = vexatone::rateMapping;

} // namespace

//==============================================================================
void KorvaxEditor::timerCallback()
{
    for (auto [knob, slot] : knobSlots)
    {
        auto target = processor.getSlotValue (slot);

        if (slot == Slot::rate)
            target = rateMapping::rateHzToPosition (target);

        // A slot that holds no number leaves the knob where it is.
        if (std::isnan (target))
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

    // Only a real move repaints the pad: an idle editor should cost nothing.
    const auto padX = rateMapping::rateHzToPosition (processor.getSlotValue (Slot::rate));
    const auto padY = processor.getSlotValue (Slot::amount);

    if (! std::isnan (padX) && ! std::isnan (padY)
        && (juce::jlimit (0.0f, 1.0f, padX) != xyPad->padX || juce::jlimit (0.0f, 1.0f, padY) != xyPad->padY))
        xyPad->setPosition (padX, padY);

    updateValueLabels();
}

//==============================================================================
void KorvaxEditor::handleModeClick (int modeIndex)
{
    const auto on = modeButtons[(size_t) modeIndex]->getToggleState();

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
    processor.syncDivisionIndex.store (divisionIndex);

    // A synced rate ignores the knob, so the knob shows it is out of play.
    rateKnob->setAlpha (divisionIndex < 0 ? 1.0f : dimmedRateAlpha);
}

void KorvaxEditor::randomize()
{
    juce::Random random;
    random.setSeedRandomly();

    const auto amount = random.nextFloat();
    const auto position = random.nextFloat();
    const auto crush = 0.7f * random.nextFloat();
    const auto pitch = 24.0f * random.nextFloat() - 12.0f;
    const auto mode = juce::jlimit (0, numModes - 1, (int) (6.0f * random.nextFloat()));

    processor.setSlotValue (Slot::amount, amount);
    processor.setSlotValue (Slot::rate, rateMapping::positionToRateHz (position));
    processor.setSlotValue (Slot::crush, crush);
    processor.setSlotValue (Slot::pitch, pitch);
    processor.setSlotValue (Slot::mode, (float) mode);

    amountKnob->setValue (amount);
    rateKnob->setValue (position);
    crushKnob->setValue (crush);
    pitchKnob->setValue (pitch);

    xyPad->setPosition (position, amount);

    for (auto& button : modeButtons)
        button->setToggleState (false, juce::dontSendNotification);

    modeButtons[(size_t) mode]->setToggleState (true, juce::dontSendNotification);

    updateValueLabels();
}
