#include "FuzzEnvironment.h"

#include "services/KeyProtection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

namespace fuzzing
{
namespace
{
juce::File scratchFolder;
} // namespace

void initialise()
{
    // Never deleted: see skipShutdownAtExit.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);

    useScratchFolder();
}

void skipShutdownAtExit()
{
    // glibc's on_exit passes the status, so a failing exit still fails.
    on_exit ([] (int status, void*)
             {
                 removeScratchFolder();
                 std::fflush (nullptr);
                 std::_Exit (status);
             },
             nullptr);
}

void useScratchFolder()
{
    scratchFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("vexatone-fuzz-" + juce::String (juce::Time::currentTimeMillis())
                                       + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    scratchFolder.createDirectory();

    KeyProtection::setSecretFolder (scratchFolder.getChildFile ("secret"));
}

void removeScratchFolder()
{
    scratchFolder.deleteRecursively();
}

juce::File getScratchFolder()
{
    return scratchFolder;
}

void fail (const juce::String& reason)
{
    std::fprintf (stderr, "\n*** vexatone fuzz check failed: %s\n", reason.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzzing
