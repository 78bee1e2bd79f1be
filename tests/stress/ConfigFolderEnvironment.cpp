#include "tests/common/PrivateConfigFolderEnvironment.h"

namespace
{
// Editors read and write the user's folder (the remembered window size, the presets).
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment (new PrivateConfigFolderEnvironment ("vexatone-stress-tests-"));
} // namespace
