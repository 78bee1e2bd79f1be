#pragma once

#include "services/KeyProtection.h"

#include <gtest/gtest.h>

/** Keeps a test program's per-user folder (the key-protection secret and the assistant's
    settings) in a private temporary folder, so the user's own are never read, created or
    replaced by a test run. Register one per program with AddGlobalTestEnvironment. */
class PrivateConfigFolderEnvironment final : public ::testing::Environment
{
public:
    explicit PrivateConfigFolderEnvironment (juce::String folderPrefix) : prefix (std::move (folderPrefix)) {}

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile (prefix + juce::Uuid().toDashedString(), "", false);
        ASSERT_TRUE (folder.createDirectory());
        KeyProtection::setSecretFolder (folder.getChildFile ("config"));
    }

    void TearDown() override
    {
        KeyProtection::setSecretFolder ({});
        folder.deleteRecursively();
    }

private:
    juce::String prefix;
    juce::File folder;
};
