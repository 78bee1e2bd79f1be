// A preset file is whatever the user's preset folder holds: copied from a friend, from another
// machine, half written, or not a preset at all. Loaded into a playing processor it must leave
// finite audio and usable slots, keep the key in force, and a file that is refused changes
// nothing at all.

#include "FuzzEnvironment.h"

#include "services/PresetLibrary.h"

#include <cmath>

namespace
{
using fuzzing::check;

struct Rig
{
    std::unique_ptr<testing_support::ProcessorRig> playing = fuzzing::makeRig (true);
    juce::MemoryBlock defaults;
    juce::File file;

    Rig()
    {
        playing->processor->getStateInformation (defaults);
        file = juce::File::createTempFile (PresetLibrary::fileExtension);
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return fuzzing::initialiseWith<Rig>();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = fuzzing::rigOf<Rig>();
    auto& processor = *rig.playing->processor;
    processor.setStateInformation (rig.defaults.getData(), (int) rig.defaults.getSize());
    processor.setApiKey ("key in force");
    rig.playing->prepare();
    fuzzing::checkPlaysFinite (*rig.playing, 1);

    const auto before = fuzzing::slotValuesOf (processor);
    rig.file.replaceWithData (data, size);
    const auto problem = PresetLibrary::load (rig.file, processor);

    check (processor.getApiKey() == "key in force", "a preset changed the key in force");

    for (int slot = 0; slot < vexatone::numSlots; ++slot)
    {
        check (std::isfinite (processor.getSlotValue (slot)), "a preset left a slot that is not a finite number");

        if (problem.isNotEmpty())
            check (processor.getSlotValue (slot) == before[(size_t) slot], "a refused preset changed a slot");
    }

    fuzzing::checkPlaysFinite (*rig.playing, 2);
    fuzzing::checkSlotsUsable (*rig.playing);
    return 0;
}
