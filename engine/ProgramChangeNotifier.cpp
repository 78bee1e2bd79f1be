#include "engine/ProgramChangeNotifier.h"

ProgramChangeNotifier::ProgramChangeNotifier (juce::AudioProcessor& processorToReportFor)
    : processor (processorToReportFor)
{
    // The parameters hold the new values meanwhile; only the host's display waits.
    startTimer (50);
}

ProgramChangeNotifier::~ProgramChangeNotifier()
{
    stopTimer();
}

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

void ProgramChangeNotifier::setFlushedElsewhere (bool flushedElsewhere)
{
    if (flushedElsewhere)
        stopTimer();
    else
        startTimer (50);
}

void ProgramChangeNotifier::timerCallback()
{
    flush();
}
