/*
 * Builds lists of named scenarios, each pairing a function that sets up a ProcessorRig with the
 * channel count, note spacing and expectations a run needs. Small engage functions each turn on
 * one stage through slot writes, and engageEveryStage chains them so that larger scenarios can
 * reuse the whole set. Events are started separately, by a latched mode button, notes, a step
 * pattern or the auto-trigger. Since a later write to a slot replaces an earlier one, scenarios
 * apply the broad setup first and their own values after it. Nothing touches a rig until a
 * scenario's function is called.
 */
#include "common/Scenarios.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace vexatone;

namespace testing_support
{
namespace
{
    /** A short stereo loop for the sample player, written once per process and removed at its end. */
    juce::File getLoopFile()
    {
        // Must be static and come before the path below: the lambda asks it for the file name, and
        // its destructor deletes the file, so a plain local would remove the loop as soon as this
        // function returned.
        static const juce::TemporaryFile temporary (".wav");
        static const auto file = []
        {
            const auto f = temporary.getFile();
            // Written at 32000 Hz below, 22050 samples last about 0.69 s.
            juce::AudioBuffer<float> loop (2, 22050);

            for (int i = 0; i < loop.getNumSamples(); ++i)
            {
                // The channels carry different tones, about 255 Hz on the left and 357 Hz on the
                // right at 32000 Hz, so left and right can be told apart.
                loop.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
                loop.setSample (1, i, 0.3f * std::sin (0.07f * (float) i));
            }

            juce::WavAudioFormat wav;

            if (auto stream = std::make_unique<juce::FileOutputStream> (f); stream->openedOk())
                if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), 32000.0, 2, 24, {}, 0) })
                {
                    // The writer owns the stream once it has been created, so the unique_ptr must
                    // let go or the stream would be deleted twice. If no writer comes back, the
                    // unique_ptr still holds the stream and frees it. The writer's destructor
                    // completes the WAV file before the path is returned.
                    stream.release();
                    writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
                }

            return f;
        }();

        return file;
    }

    // Indexed by the value written to Slot::mode, so the order matters. The step slots in
    // playPattern count one higher: "gater" is mode 3 but step value 4.
    const char* const modeNames[] { "stutter", "crush", "modulator", "gater", "stretcher", "scatter" };
} // namespace

//==============================================================================
void engageCrush (ProcessorRig& rig)
{
    rig.automate (Slot::crush, 0.5f);
}

void engagePitch (ProcessorRig& rig)
{
    rig.automate (Slot::pitch, 7.0f);
}

void engageFilter (ProcessorRig& rig)
{
    rig.automate (Slot::filterOn, 1.0f);
    rig.automate (Slot::cutoff, 3000.0f);
    rig.automate (Slot::resonance, 4.0f);
    rig.automate (Slot::filterType, 0.5f);
    rig.automate (Slot::filterLfoDepth, 0.8f);
    rig.automate (Slot::filterLfoRate, 3.0f);
    rig.automate (Slot::filterEnvelope, 0.7f);
}

void engageSpatialWidths (ProcessorRig& rig)
{
    const float widths[] { 0.9f, 0.1f, 1.0f, 0.3f };

    // Relies on the four band width slots being numbered consecutively from bandWidth1.
    for (int band = 0; band < 4; ++band)
        rig.automate (Slot::bandWidth1 + band, widths[band]);
}

void engageGrains (ProcessorRig& rig)
{
    rig.automate (Slot::grainMix, 0.6f);
    rig.automate (Slot::grainTime, 120.0f);
    rig.automate (Slot::grainFeedback, 0.8f);
    rig.automate (Slot::grainPitch, -5.0f);
    rig.automate (Slot::grainSpray, 1.0f);
}

void engagePanning (ProcessorRig& rig)
{
    rig.automate (Slot::pan, -0.2f);
    rig.automate (Slot::autoPanRate, 2.0f);
    rig.automate (Slot::autoPanDepth, 0.9f);
}

void engageEveryStage (ProcessorRig& rig)
{
    // Amount and rate are starting values that a caller may replace afterwards; the mode is left
    // alone.
    rig.automate (Slot::amount, 0.8f);
    rig.automate (Slot::rate, 6.0f);
    engageCrush (rig);
    engagePitch (rig);
    engageFilter (rig);
    engageSpatialWidths (rig);
    engageGrains (rig);
    engagePanning (rig);
    rig.automate (Slot::dryWet, 0.8f);
    rig.automate (Slot::gain, 2.0f);
}

void holdStutter (ProcessorRig& rig)
{
    // Mode 0 is the "stutter" entry of modeNames, chosen before the button is latched.
    rig.automate (Slot::mode, 0.0f);
    rig.automate (Slot::amount, 0.5f);
    rig.automate (Slot::rate, 4.0f);
    rig.latchModeButton();
}

void playPattern (ProcessorRig& rig)
{
    // Sixteenths: four STUTTER steps, two GATER, a SCATTER and a CRUSH step, rests between.
    const std::pair<int, float> steps[] { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 8, 4.0f }, { 9, 4.0f }, { 12, 6.0f }, { 14, 2.0f } };

    rig.automate (Slot::sequencerOn, 1.0f);
    rig.automate (Slot::amount, 0.8f);

    // Each pair holds a zero-based step and its value, so { 8, 4.0f } puts a gater on the ninth
    // step. The step slots must be numbered consecutively from step1.
    for (const auto& [step, mode] : steps)
        rig.automate (Slot::step1 + step, mode);
}

//==============================================================================
std::vector<Scenario> stageScenarios()
{
    // Entries give only a name and a function, so they keep the defaults of two channels, no notes
    // and no expected event or sample.
    std::vector<Scenario> scenarios {
        { "defaults (history, widths 0.5, feeds)", [] (ProcessorRig&) {} },
        { "crush 0.5", engageCrush },
        { "pitch +7", engagePitch },
        { "filter, LFO depth, envelope", engageFilter },
        { "spatial widths off 0.5", engageSpatialWidths },
        { "grains: mix, feedback, pitch, spray", engageGrains },
        { "pan and auto-pan", engagePanning },
        { "held STUTTER event", holdStutter },
        { "sequenced pattern (own clock)", playPattern },
        { "full chain (all of the above)", [] (ProcessorRig& rig)
          {
              // Must come first: holdStutter then lowers the amount from 0.8 to 0.5 and the rate
              // from 6 to 4.
              engageEveryStage (rig);
              holdStutter (rig);
          } },
    };

    // Marks the held stutter (7) and the full chain (9) by position, so inserting or reordering
    // entries above means changing these indices.
    scenarios[7].holdsAnEvent = scenarios[9].holdsAnEvent = true;
    return scenarios;
}

std::vector<Scenario> glitchScenarios()
{
    std::vector<Scenario> scenarios;

    for (int mode = 0; mode < 6; ++mode)
    {
        // Captures the mode by value because the stored functions run after this loop has ended;
        // the held variant keeps its own copy of this lambda for the same reason.
        auto chooseMode = [mode] (ProcessorRig& rig)
        {
            rig.automate (Slot::mode, (float) mode);
            rig.automate (Slot::amount, 0.7f);
            rig.automate (Slot::rate, 5.0f);
        };

        // Repeated notes: every event start (slice capture, tape restart) happens on the path.
        scenarios.push_back ({ juce::String (modeNames[mode]) + " triggered", chooseMode, 2, 9 });

        // Held by the latched mode button, as the editor does it.
        scenarios.push_back ({ juce::String (modeNames[mode]) + " held", [chooseMode] (ProcessorRig& rig)
                               {
                                   chooseMode (rig);
                                   rig.latchModeButton();
                               },
                               2, 0, true });
    }

    scenarios.push_back ({ "freeze", [] (ProcessorRig& rig)
                           {
                               rig.automate (Slot::freeze, 1.0f);
                               rig.automate (Slot::rate, 2.0f);
                           },
                           2, 25, true });
    scenarios.push_back ({ "reverse stutter", [] (ProcessorRig& rig)
                           {
                               rig.automate (Slot::reverse, 1.0f);
                               rig.automate (Slot::amount, 1.0f);
                               rig.automate (Slot::rate, 8.0f);
                           },
                           2, 7 });
    // Sends no notes and latches no button, which leaves the auto-trigger as the source of events.
    scenarios.push_back ({ "random auto-trigger", [] (ProcessorRig& rig)
                           {
                               rig.automate (Slot::autoTriggerEnable, 1.0f);
                               rig.automate (Slot::amount, 1.0f);
                               rig.automate (Slot::rate, 10.0f);
                               rig.automate (Slot::mode, 4.0f);
                           } });

    // The whole chain under each mode, latched, reversed, with the auto-trigger on and, in
    // every other mode, frozen.
    for (int mode = 0; mode < 6; ++mode)
    {
        // True for the odd modes 1, 3 and 5: crush, gater and scatter.
        const auto frozen = (mode & 1) != 0;
        scenarios.push_back ({ "every stage, " + juce::String (modeNames[mode]) + " held" + (frozen ? ", frozen" : ""),
                               [mode, frozen] (ProcessorRig& rig)
                               {
                                   engageEveryStage (rig);
                                   rig.automate (Slot::mode, (float) mode);
                                   rig.automate (Slot::reverse, 1.0f);
                                   rig.automate (Slot::autoTriggerEnable, 1.0f);
                                   rig.automate (Slot::freeze, frozen ? 1.0f : 0.0f);
                                   rig.latchModeButton();
                               },
                               2, 40, true });
    }

    // Musical time: the pattern against a host's transport that loops, quantised held notes on
    // the own clock, and both with every stage.
    scenarios.push_back ({ "pattern on a looping host transport", [] (ProcessorRig& rig)
                           {
                               playPattern (rig);
                               auto& transport = rig.useTransport (132.0);
                               // 132 beats a minute are 2.2 a second, so the position keeps the
                               // stated tempo at 48000 frames a second and jumps back to 0 after 8
                               // beats, or two 4/4 bars. Frame 192000 is 4 s in: 8.8 beats wraps
                               // to 0.8.
                               transport.ppqAt = [] (juce::int64 frame)
                               { return std::fmod ((double) frame / 48000.0 * 2.2, 8.0); };
                           } });
    // The button is not latched here; the notes, one every 7 blocks, have to keep the event
    // running.
    scenarios.push_back ({ "quantised held notes, own clock", [] (ProcessorRig& rig)
                           {
                               rig.automate (Slot::quantise, 3.0f);
                               rig.automate (Slot::division, 4.0f);
                               rig.automate (Slot::mode, 4.0f);
                           },
                           2, 7, true });
    scenarios.push_back ({ "every stage, pattern, quantise, division", [] (ProcessorRig& rig)
                           {
                               engageEveryStage (rig);
                               playPattern (rig);
                               rig.automate (Slot::quantise, 4.0f);
                               rig.automate (Slot::division, 5.0f);
                               // No ppqAt mapping is set, so the position advances steadily from
                               // frame and tempo instead of looping.
                               rig.useTransport (97.0);
                           },
                           2, 5 });

    // Everything at once, with host tempo sync and a loaded sample looping into the input.
    auto everything = [] (ProcessorRig& rig)
    {
        engageEveryStage (rig);
        rig.automate (Slot::reverse, 1.0f);
        rig.latchModeButton();
        rig.processor->setSlotValue (vexatone::Slot::division, 3.0f);
        rig.setHostTempo (132.0);
        // The first call writes the loop file; later ones reuse the same path.
        rig.processor->loadSampleFile (getLoopFile());
    };

    // The setup is copied into both scenarios, which differ only in name and channel count. The
    // two flags make a run expect a held event and a looping sample.
    scenarios.push_back ({ "every stage, held stutter, tempo sync, sample", everything, 2, 11, true, true });
    scenarios.push_back ({ "every stage, mono", everything, 1, 11, true, true });
    return scenarios;
}

std::vector<Scenario> allScenarios()
{
    auto scenarios = stageScenarios();

    // The temporary list lives until the loop ends, so its elements can be moved out instead of
    // copied.
    for (auto& s : glitchScenarios())
        scenarios.push_back (std::move (s));

    return scenarios;
}
} // namespace testing_support
