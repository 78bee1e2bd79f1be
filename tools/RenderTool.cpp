// vexatone-render: runs a sound file through the effect offline and writes a WAV file.

#include "tools/LargePageHeap.h"
#include "tools/RenderJob.h"
#include "tools/RenderOptions.h"
#include "tools/RenderProgress.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitBadArguments = 2;

void printError (const juce::String& message)
{
    std::fprintf (stderr, "vexatone-render: error: %s\n", message.toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    // Room for the processor, its buffers and the render's chunks (under 20 MB as measured).
    LargePageHeap::reserve (std::size_t (64) << 20);

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;

    if (const auto error = RenderOptions::parse (arguments, options); error.isNotEmpty())
    {
        printError (error);
        return exitBadArguments;
    }

    if (options.showHelp)
    {
        std::fputs (RenderOptions::getUsage().toRawUTF8(), stdout);
        return 0;
    }

    // The processor's timers and the assistant's replies need a message manager on this thread.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    RenderProgress progress (stderr);
    RenderJob job (options);

    job.onWarning = [&progress] (const juce::String& message)
    {
        progress.finish();
        std::fprintf (stderr, "vexatone-render: warning: %s\n", message.toRawUTF8());
    };

    job.onAssistantText = [] (const juce::String& text)
    {
        std::fprintf (stdout, "%s\n", text.toRawUTF8());
        std::fflush (stdout);
    };

    job.onProgress = [&progress] (juce::int64 done, juce::int64 total, double rate)
    { progress.update (done, total, rate); };

    const auto error = job.run();
    progress.finish();

    if (error.isNotEmpty())
    {
        printError (error);
        return exitFailure;
    }

    return 0;
}
