#include "engine/ProgramChangeNotifier.h"

ProgramChangeNotifier::ProgramChangeNotifier (juce::AudioProcessor& processorToReportFor)
    : processor (processorToReportFor)
{
}

ProgramChangeNotifier::~ProgramChangeNotifier() = default;

void ProgramChangeNotifier::post() noexcept
{
    // Release: the flush that takes the flag sees the parameter values stored before it.
    pending.store (true, std::memory_order_release);
}

void ProgramChangeNotifier::flush()
{
    if (! pending.exchange (false, std::memory_order_acq_rel))
        return;

    // Each parameter's value as it is now: a write since the program change is reported, not
    // undone. A program selected again meanwhile posts again, so nothing is missed.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}
