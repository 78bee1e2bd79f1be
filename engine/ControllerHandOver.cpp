#include "engine/ControllerHandOver.h"

#include <cmath>
#include <limits>

namespace
{
// NaN marks "nothing waiting": a controller value is always a finite number.
const float nothingPending = std::numeric_limits<float>::quiet_NaN();
} // namespace

ControllerHandOver::ControllerHandOver()
{
    for (auto& p : pending)
        p.store (nothingPending);
}

ControllerHandOver::~ControllerHandOver() = default;

int ControllerHandOver::addTarget (juce::RangedAudioParameter& parameter)
{
    jassert (numTargets < maxTargets);
    parameters[(size_t) numTargets] = &parameter;
    return numTargets++;
}

void ControllerHandOver::post (int target, float value) noexcept
{
    pending[(size_t) target].store (value, std::memory_order_release);
}

bool ControllerHandOver::getPending (int target, float& value) const noexcept
{
    const auto v = pending[(size_t) target].load (std::memory_order_acquire);

    if (std::isnan (v))
        return false;

    value = v;
    return true;
}

void ControllerHandOver::discard (const juce::RangedAudioParameter& parameter) noexcept
{
    for (int i = 0; i < numTargets; ++i)
        if (parameters[(size_t) i] == &parameter)
            pending[(size_t) i].store (nothingPending, std::memory_order_release);
}

void ControllerHandOver::flush()
{
    for (int i = 0; i < numTargets; ++i)
    {
        auto& slot = pending[(size_t) i];
        auto value = slot.load (std::memory_order_acquire);

        if (std::isnan (value))
            continue;

        auto* parameter = parameters[(size_t) i];
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        // Clear only if the audio thread has not posted a newer value meanwhile; the parameter
        // holds the value before the mark goes, so the refresh never sees the old one.
        slot.compare_exchange_strong (value, nothingPending, std::memory_order_acq_rel);
    }
}
