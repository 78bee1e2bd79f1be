#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace signal_testing;
using namespace vexatone;

TEST (AutomationGlide, AJumpOfGainDryWetOrPanGivesNoStep)
{
    struct Case
    {
        const char* what;
        int slot;
        float from, to;
        float pan; // fixed, so dry and wet differ for the dry/wet jump
    };

    const Case cases[] {
        { "gain down", Slot::gain, 0.0f, -30.0f, 0.0f },
        { "gain up", Slot::gain, -60.0f, 6.0f, 0.0f },
        { "gain to silence", Slot::gain, 0.0f, -100.0f, 0.0f },
        { "dry/wet to dry", Slot::dryWet, 1.0f, 0.0f, -1.0f },
        { "dry/wet to wet", Slot::dryWet, 0.0f, 1.0f, 1.0f },
        { "pan across", Slot::pan, -1.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig (48000.0, 512);
        rig.source = [] (std::int64_t, int)
        { return 0.5f; };
        rig.set (Slot::pan, c.pan);
        rig.set (c.slot, c.from);
        rig.run (4096);

        const auto levelBefore = rig.out (rig.now() - 1, 1);
        rig.set (c.slot, c.to);
        const auto jumpAt = rig.now();
        rig.run (4096);

        // A constant input has no step of its own: all movement is the glide's, which must reach
        // its new level within 10 to 20 ms and never move more than a small part of the way in
        // one sample.
        const auto levelAfter = rig.out (rig.now() - 1, 1);
        const auto distance = std::max (std::abs (levelAfter - levelBefore), std::abs (rig.out (rig.now() - 1, 0) - rig.out (jumpAt - 1, 0)));
        ASSERT_GT (distance, 0.2f);
        EXPECT_LE (rig.largestStep (jumpAt - 100, rig.now()), distance / 400.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NE (rig.out (jumpAt + 470, ch), rig.out (rig.now() - 1, ch)) << "still gliding after 10 ms";
            EXPECT_EQ (rig.out (jumpAt + 980, ch), rig.out (rig.now() - 1, ch)) << "settled after 20 ms";
        }
    }
}

TEST (AutomationGlide, SettledValuesCostNothingAndChangeNothing)
{
    // With nothing moving, dry/wet 0.5 and gain -6 dB give exactly the arithmetic of a fixed value.
    ProcessorRig rig (48000.0, 512);
    rig.source = [] (std::int64_t t, int)
    { return 0.25f + rampValue (t); };
    rig.set (Slot::dryWet, 0.5f);
    rig.set (Slot::gain, -6.0f);
    rig.set (Slot::crush, 1.0f);
    rig.run (2048);

    const auto g = std::pow (10.0f, -6.0f * 0.05f);

    for (std::int64_t t = 0; t < rig.now(); t += 97)
    {
        const auto x = rig.in (t);
        const auto crushed = std::round (x * std::pow (2.0f, 1.5f)) / std::pow (2.0f, 1.5f);
        EXPECT_FLOAT_EQ (rig.out (t), (0.5f * x + 0.5f * crushed) * g) << t;
    }
}
