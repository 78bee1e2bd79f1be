/*
 * Drives a processor with its feedback and modulation turned up through one block holding a bad
 * sample per channel and then 200 clean blocks, since a NaN kept in feedback state would turn
 * every later sum into NaN.
 */
#include "common/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::ProcessorHarness;
namespace Slot = vexatone::Slot;

// Every stateful stage engaged, then a burst of NaN and infinity from upstream: the output must
// be finite again once the bad samples stop.
TEST (NonFiniteInput, ChainRecoversAfterTheBadSamplesStop)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (auto bad : badValues)
    {
        // A new processor for each value keeps the state left by one bad value from hiding or
        // causing a failure with the next.
        ProcessorHarness h (48000.0, 256);
        h.automate (Slot::pitch, 7.0f);
        h.automate (Slot::grainMix, 0.5f);
        h.automate (Slot::grainFeedback, 0.9f);
        h.automate (Slot::filterEnvelope, 1.0f);
        h.automate (Slot::filterLfoDepth, 0.5f);
        h.automate (Slot::bandWidth1, 1.0f);
        h.automate (Slot::autoPanDepth, 1.0f);
        h.automate (Slot::autoPanRate, 2.0f);
        h.processor->setSlotValue (Slot::filterOn, 1.0f);
        h.processor->glitchEngaged = true;
        h.processor->triggerPending = true;

        h.fill (0.2f);
        h.buffer.setSample (0, 17, bad);
        h.buffer.setSample (1, 90, bad);
        h.run();

        // The block with the bad samples is not judged, but the first clean one already is, so
        // recovery may not take even one block more.
        bool finiteAfterwards = true;
        for (int block = 0; block < 200; ++block)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    h.buffer.setSample (ch, i, 0.2f * std::sin ((float) (block * 256 + i) * 0.03f));
            h.run();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    finiteAfterwards = finiteAfterwards && std::isfinite (h.buffer.getSample (ch, i));
        }

        EXPECT_TRUE (finiteAfterwards) << bad;
    }
}
