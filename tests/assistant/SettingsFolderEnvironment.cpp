#include "services/KeyProtection.h"

#include <gtest/gtest.h>

namespace
{
/** The assistant's settings file and the key-protection secret live in one per-user folder;
    every test here uses a private temporary one, so the user's own are never read or replaced. */
class SettingsFolderEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("vexatone-assistant-tests-" + juce::Uuid().toDashedString(), "", false);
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

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new SettingsFolderEnvironment());
} // namespace
