#include "services/KeyProtection.h"

#include <gtest/gtest.h>

namespace
{
/** Every test in this program keeps its key-protection secret in a private temporary folder, so
    the user's own secret is never read, created or replaced by a test run. */
class SecretFolderEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("vexatone-state-tests-" + juce::Uuid().toDashedString(), "", false);
        ASSERT_TRUE (folder.createDirectory());
        KeyProtection::setSecretFolder (folder.getChildFile ("config"));
    }

    void TearDown() override
    {
        KeyProtection::setSecretFolder ({});
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new SecretFolderEnvironment());
} // namespace
