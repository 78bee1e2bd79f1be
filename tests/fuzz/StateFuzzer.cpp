// The saved state is the input a host hands over unchecked: from a project file, a preset
// folder, a settings file. Restored before playback it must keep what it restored through a
// save and reload; restored into a playing processor it must leave finite audio and slots that
// its parameters can hold. A blob without the magic number changes nothing.

#include "FuzzEnvironment.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
using fuzzing::check;

/** Long-lived processors, each brought back to the defaults before every run (a new processor
    per run would spend most of the time clearing its delay lines). */
struct Rig
{
    std::unique_ptr<testing_support::ProcessorRig> idle = fuzzing::makeRig (false);
    std::unique_ptr<testing_support::ProcessorRig> reloaded = fuzzing::makeRig (false);
    std::unique_ptr<testing_support::ProcessorRig> playing = fuzzing::makeRig (true);
    juce::MemoryBlock defaults;

    Rig() { idle->processor->getStateInformation (defaults); }

    void restoreDefaults (KorvaxProcessor& processor) const
    {
        processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
    }
};

bool startsWithMagic (const uint8_t* data, size_t size)
{
    return size > 8 && std::memcmp (data, "VC2!", 4) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return fuzzing::initialiseWith<Rig>();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = fuzzing::rigOf<Rig>();
    const auto sizeInBytes = (int) std::min (size, (size_t) INT_MAX);

    // Before playback, as a host restores a project: every slot usable as it stands, and the
    // same slots and key after a save and reload.
    auto& idle = *rig.idle->processor;
    rig.restoreDefaults (idle);
    const auto before = fuzzing::slotValuesOf (idle);
    idle.setStateInformation (data, sizeInBytes);

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        check (std::isfinite (idle.getSlotValue (slot)), "a restored slot is not a finite number");

        if (! startsWithMagic (data, size))
            check (idle.getSlotValue (slot) == before[(size_t) slot], "a blob without the magic number changed a slot");
    }

    if (! startsWithMagic (data, size))
        check (idle.getApiKey().isEmpty(), "a blob without the magic number set a key");

    juce::MemoryBlock saved;
    idle.getStateInformation (saved);

    auto& reloaded = *rig.reloaded->processor;
    rig.restoreDefaults (reloaded);
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
        check (reloaded.getSlotValue (slot) == idle.getSlotValue (slot), "a slot changed through save and reload");

    check (reloaded.getApiKey() == idle.getApiKey(), "the key changed through save and reload");

    // While playing, as from a preset browser. Preparing again clears the filters and delays.
    auto& playing = *rig.playing;
    rig.restoreDefaults (*playing.processor);
    playing.prepare();
    fuzzing::checkPlaysFinite (playing, 1);
    playing.processor->setStateInformation (data, sizeInBytes);
    fuzzing::checkPlaysFinite (playing, 2);
    fuzzing::checkSlotsUsable (playing);

    return 0;
}
