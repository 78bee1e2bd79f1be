// A host unloads a plug-in's library soon after destroying its last instance (closing a
// project, rescanning plug-ins). No thread of the plug-in may outlive the instance: one that
// ran on after the unload would run code that is no longer mapped, and crash the host.

#include "common/SilentListener.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

bool isMapped (const juce::String& path)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (path);
}
} // namespace

TEST (LibraryUnload, ARequestStuckOnAPeerThatNeverAcceptsDoesNotOutliveTheUnloadedLibrary)
{
    SilentListener neverAccepts;
    const juce::String probePath (VEXATONE_UNLOAD_PROBE_PATH);
    const auto threadsBefore = countThreads();

    auto* library = ::dlopen (probePath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();

    using Start = void* (*) (const char*);
    using Destroy = void (*) (void*);
    auto start = reinterpret_cast<Start> (::dlsym (library, "vexatoneProbeStartRequest"));
    auto destroy = reinterpret_cast<Destroy> (::dlsym (library, "vexatoneProbeDestroy"));
    ASSERT_NE (start, nullptr);
    ASSERT_NE (destroy, nullptr);

    auto* instance = start (neverAccepts.getAddress().toRawUTF8());
    ASSERT_NE (instance, nullptr);

    // The connection attempt is under way: the peer neither accepts nor refuses it.
    juce::Thread::sleep (300);
    ASSERT_GT (countThreads(), threadsBefore) << "no request thread ran";

    destroy (instance);
    EXPECT_LE (countThreads(), threadsBefore) << "a thread of the plug-in is still running";
    EXPECT_EQ (::dlclose (library), 0);

    // A g++ build marks a few standard-library symbols unique, which keeps any such library
    // mapped for good; a clang build (the sanitizer builds) is really unmapped here.
    RecordProperty ("unmapped", isMapped (probePath) ? "no (kept by the loader)" : "yes");

    // Long enough for a left-over thread to wake and run into the unmapped code.
    juce::Thread::sleep (1500);
    EXPECT_LE (countThreads(), threadsBefore);
}
