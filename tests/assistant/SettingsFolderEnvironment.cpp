/*
 * Registers the environment during static initialisation; googletest takes ownership of it.
 */
#include "tests/common/PrivateConfigFolderEnvironment.h"

namespace
{
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment (new PrivateConfigFolderEnvironment ("vexatone-assistant-tests-"));
} // namespace
