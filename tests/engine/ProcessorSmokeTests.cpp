/*
 * Runs one silent block and expects exact zeros, with no added noise.
 */
#include "common/ProcessorRig.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, ProcessesASilentBlock)
{
    testing_support::ProcessorRig rig (44100.0, 512);
    rig.clearSignal();
    rig.process();
    EXPECT_EQ (rig.buffer.getMagnitude (0, 512), 0.0f);
}
