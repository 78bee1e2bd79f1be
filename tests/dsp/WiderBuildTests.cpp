/*
 * Checks that the grain delay, the pitch shifters and the whole processor give bit-identical
 * output at each instruction-set level this machine runs. Each test hands
 * expectEveryLevelGivesTheBaselineBits a function that builds everything anew at the given level,
 * feeds it a repeatable input and returns the output as one flat vector. The helper runs it for
 * the baseline first and compares the other levels with that, so nothing may carry over from one
 * call to the next.
 */
#include "dsp/SignalTestHelpers.h"
#include "engine/StereoGrainDelay.h"
#include "engine/StereoPitchShifter.h"

#include <gtest/gtest.h>

using namespace signal_testing;
namespace Slot = vexatone::Slot;

namespace
{
/** Runs of lengths 1, 4, 13, 40, ... over numSamples, so vector loops meet their remainders. */
template <typename Process>
void inRunsOfSeveralLengths (int numSamples, Process process)
{
    // The step adds the clamped length, so the last run ends exactly at numSamples. For 300
    // samples the runs start at 0, 1, 5, 18, 58 and 179, and the sixth is cut from 364 to 121.
    for (int done = 0, length = 1; done < numSamples; done += length, length = length * 3 + 1)
    {
        length = std::min (length, numSamples - done);
        process (done, length);
    }
}
} // namespace

TEST (GrainDelay, WiderBuildsGiveTheSameBitsAsTheBuildForAnyX64)
{
    // Unpitched grains (whole samples in a row), ratios up to twice the speed (eight at a time)
    // and beyond, with spray, feedback and a gliding mix.
    for (const auto grainRatio : { 1.0f, 0.5f, 0.7491f, 1.5f, 2.0f, 3.2f })
    {
        SCOPED_TRACE (testing::Message() << "ratio " << grainRatio);
        // A skip or a fatal mismatch inside the helper returns only from the helper, so the loop
        // still goes on to the next ratio. The trace above tells which ratio a failure belongs to.
        expectEveryLevelGivesTheBaselineBits ([&] (CpuFeatures::Level level)
                                              {
                                                  StereoGrainDelay grains (level);
                                                  grains.prepare (48000.0);
                                                  // Seeded inside the function so that each level
                                                  // draws the same random numbers. One generator
                                                  // shared between calls would give the second level
                                                  // different grains, and the bits would differ for
                                                  // that reason alone.
                                                  juce::Random random (9);
                                                  LinearRamp mix;
                                                  mix.reset (0.3f);
                                                  auto left = noise (24000, 0.8f, 1), right = noise (24000, 0.8f, 2);
                                                  const StereoGrainDelay::Settings settings { 900.0f, 0.6f, grainRatio, 700.0f };

                                                  inRunsOfSeveralLengths ((int) left.size(), [&] (int done, int length)
                                                                          {
                                                                              // The parity of the run's start picks the target:
                                                                              // starts 0, 1, 5 and 18 give 0.9, 0.4, 0.4 and 0.9.
                                                                              // So the mix is sometimes sent to a new target and
                                                                              // sometimes to the one it already has.
                                                                              mix.setTarget (done % 2 == 0 ? 0.9f : 0.4f, 300);
                                                                              grains.process (left.data() + done, right.data() + done, length, settings, mix, random);
                                                                          });

                                                  // Both channels go back as one vector. In a failure
                                                  // message, indices from 24000 up belong to the right
                                                  // channel, so 24005 is its sample 5.
                                                  left.insert (left.end(), right.begin(), right.end());
                                                  return left; });
    }
}

TEST (PitchShifter, WiderBuildsGiveTheSameBitsAsTheBuildForAnyX64)
{
    // Ratios that change between runs, below and above twice the speed (where the heads go
    // sample by sample), and a shifter alone.
    expectEveryLevelGivesTheBaselineBits ([&] (CpuFeatures::Level level)
                                          {
                                              StereoPitchShifter shifter (level);
                                              shifter.prepare (48000.0);
                                              PitchShifter mono (level);
                                              // Prepared at 44100 while the stereo shifter uses
                                              // 48000, so the two sample rates are both covered.
                                              mono.prepare (44100.0);
                                              auto left = noise (30000, 0.8f, 3), right = noise (30000, 0.8f, 4);
                                              auto alone = noise (6000, 0.8f, 5);
                                              const std::array<float, 7> ratios { 0.5f, 1.0f, 1.4983f, 2.0f, 0.7937f, 2.6f, 1.25f };
                                              // Counts runs, not samples, and starts at 0 for each
                                              // level so that the ratios fall on the same samples
                                              // each time.
                                              int run = 0;

                                              // 30000 samples make ten runs, so the seven ratios
                                              // wrap: the eighth run is back at 0.5 and the last,
                                              // of 15243 samples, uses 1.4983. The ratio of 2.6
                                              // falls on the sixth run, 364 samples long.
                                              inRunsOfSeveralLengths ((int) left.size(), [&] (int done, int length)
                                                                      { shifter.process (left.data() + done, right.data() + done, length,
                                                                                         ratios[(size_t) (run++ % (int) ratios.size())]); });

                                              // Here the ratio changes every 1000 samples: i /
                                              // 1000 is taken first, then the remainder. Sample
                                              // 5999 gives index 5, so this loop goes from 0.5 up
                                              // to 2.6 and does not reach the final 1.25.
                                              for (size_t i = 0; i < alone.size(); ++i)
                                                  alone[i] = mono.processSample (alone[i], ratios[i / 1000 % ratios.size()]);

                                              left.insert (left.end(), right.begin(), right.end());
                                              // The result is laid out as left from 0, right from
                                              // 30000 and the single shifter from 60000, which
                                              // tells from a failing index which one differed.
                                              left.insert (left.end(), alone.begin(), alone.end());
                                              return left; });
}

TEST (Processor, WiderBuildsGiveTheSameBitsAsTheBuildForAnyX64)
{
    // The whole chain with every stage on, the mix and the gain held and gliding, in a mono and
    // a stereo block layout.
    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (testing::Message() << numChannels << " channels");
        expectEveryLevelGivesTheBaselineBits ([&] (CpuFeatures::Level level)
                                              {
                                                  testing_support::ProcessorRig::Options options;
                                                  options.sampleRate = 48000.0;
                                                  options.blockSize = 300;
                                                  options.numChannels = numChannels;
                                                  options.level = level;
                                                  testing_support::ProcessorRig rig (options);
                                                  // The input depends only on the time and the
                                                  // channel, so each level hears the same signal.
                                                  // Adding the channel number to the phase keeps left
                                                  // and right different, so swapped or merged channels
                                                  // would show.
                                                  rig.source = [] (std::int64_t t, int channel)
                                                  { return 0.5f * std::sin (0.031f * (float) t + (float) channel) + 0.2f * std::sin (0.0071f * (float) t); };

                                                  const std::vector<std::pair<int, float>> settings {
                                                      { Slot::mode, 0.0f }, { Slot::amount, 0.6f }, { Slot::crush, 0.4f }, { Slot::pitch, 7.0f },
                                                      { Slot::filterOn, 1.0f }, { Slot::filterLfoDepth, 0.5f }, { Slot::filterEnvelope, 0.4f },
                                                      { Slot::bandWidth1, 0.9f }, { Slot::bandWidth1 + 2, 0.1f }, { Slot::grainMix, 0.5f },
                                                      { Slot::grainPitch, 5.0f }, { Slot::grainSpray, 0.6f }, { Slot::autoPanRate, 2.0f },
                                                      { Slot::autoPanDepth, 0.7f }, { Slot::dryWet, 0.7f }, { Slot::gain, -4.0f }
                                                  };

                                                  for (const auto& [slot, value] : settings)
                                                      rig.set (slot, value);

                                                  rig.latchModeButton();
                                                  // 12000 samples are 40 blocks of 300, rendered with
                                                  // the mix and the gain left at their first values.
                                                  rig.run (12000);

                                                  // Each step changes one of the two slots and leaves
                                                  // the other where it was, so the mix moves while the
                                                  // gain is held and the other way round. Every step
                                                  // then renders 1500 samples, five blocks.
                                                  for (const auto& [slot, value] : std::vector<std::pair<int, float>> { { Slot::dryWet, 0.2f }, { Slot::gain, 3.0f }, { Slot::dryWet, 1.0f }, { Slot::gain, 0.0f } })
                                                  {
                                                      rig.automate (slot, value);
                                                      rig.run (1500);
                                                  }

                                                  auto output = rig.outputSignal (0);

                                                  if (numChannels == 2)
                                                      output.insert (output.end(), rig.outputSignal (1).begin(), rig.outputSignal (1).end());

                                                  return output; });
    }
}
