/*
 * Exercises the sealing of an API key under a secret stored on disk: protect turns a key into
 * prefixed text, and unprotect turns that text back into the key or gives an empty string. The
 * fixture gives each test a folder of its own, because the secret folder is a setting shared by
 * the whole program. The secret file comes into being with the first successful protect, so tests
 * that read the file, or that open text under a second secret, call protect first. Files are
 * checked through POSIX stat and chmod, and stored forms are taken apart and rebuilt with
 * libsodium to pin down their layout.
 */
#include "services/KeyProtection.h"
#include "services/UserDataProtection.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

// Keys are compared with EXPECT_TRUE, never EXPECT_EQ, so a failure never prints one.
namespace
{
// Holds a two-byte and a three-byte character, so its 26 characters take 29 bytes in UTF-8. A
// mix-up of character count and byte count would cut the key.
const juce::String testKey { juce::CharPointer_UTF8 ("AIzaTest-key_\xc3\xa4\xe2\x82\xac-0123456789") };

/** Points the secret at a fresh folder of its own for one test, and back afterwards. */
class KeyProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before useFolder replaces the setting, or TearDown would have nothing to go
        // back to.
        previousFolder = KeyProtection::getSecretFolder();
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vexatone-key-" + juce::Uuid().toDashedString(), "", false);
        ASSERT_TRUE (root.createDirectory());
        useFolder ("user");
    }

    void TearDown() override
    {
        KeyProtection::setSecretFolder (previousFolder);
        root.deleteRecursively();
    }

    // Switches to another user's folder in effect, since each folder holds its own secret. It sets
    // the path without creating the directory, so protect has to cope with a folder that is not
    // there yet.
    juce::File useFolder (const juce::String& name)
    {
        const auto folder = root.getChildFile (name).getChildFile ("Vexatone");
        KeyProtection::setSecretFolder (folder);
        return folder;
    }

    // Asks for the current folder on each call, so the result follows a switch made by useFolder.
    juce::File secretFile() const
    {
        return KeyProtection::getSecretFolder().getChildFile (UserDataProtection::secretFileName);
    }

    juce::File root, previousFolder;
};
} // namespace

TEST_F (KeyProtectionTest, RoundTripsAndNeverShowsTheKey)
{
    const auto first = KeyProtection::protect (testKey);
    const auto second = KeyProtection::protect (testKey);

    EXPECT_TRUE (first.startsWith (KeyProtection::storedPrefix));
    EXPECT_FALSE (first.contains (testKey));
    // Looks for the start of the key as well, which would catch a form that shows just part of it.
    EXPECT_FALSE (first.contains ("AIza"));
    // The same key under the same secret is stored as the same text, so saves do not churn.
    EXPECT_TRUE (first == second);
    EXPECT_TRUE (KeyProtection::protect (testKey + "x") != first);
    EXPECT_TRUE (KeyProtection::unprotect (first) == testKey);
    EXPECT_TRUE (KeyProtection::unprotect (second) == testKey);

    // An empty key stays empty in both directions, so "no key" is not stored as a sealed value.
    EXPECT_TRUE (KeyProtection::protect ({}).isEmpty());
    EXPECT_TRUE (KeyProtection::unprotect ({}).isEmpty());
}

TEST_F (KeyProtectionTest, PlainValuesAreTakenAsTheKey)
{
    EXPECT_TRUE (KeyProtection::unprotect ("AIzaOldPlainKey") == "AIzaOldPlainKey");
    // Looks like a tagged value but lacks the real prefix, so it comes back whole, tag included.
    EXPECT_TRUE (KeyProtection::unprotect ("VXK1:not-our-prefix") == "VXK1:not-our-prefix");
}

TEST_F (KeyProtectionTest, SecretFileIsPrivateToTheUser)
{
    EXPECT_FALSE (secretFile().exists());
    // The prefix is right but the body decodes to just three bytes, and there is no secret to open
    // it with.
    EXPECT_TRUE (KeyProtection::unprotect (juce::String (KeyProtection::storedPrefix) + "AAAA").isEmpty());
    EXPECT_FALSE (secretFile().exists()) << "opening never creates a secret";

    const auto stored = KeyProtection::protect (testKey);

    struct stat info
    {
    };
    ASSERT_EQ (::stat (secretFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (info.st_size, 32);
    EXPECT_EQ (secretFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file left behind";

    // A secret that someone made readable to others is closed again when next used.
    ASSERT_EQ (::chmod (secretFile().getFullPathName().toRawUTF8(), 0644), 0);
    // Opening alone has to tighten the mode: no protect call comes between the chmod and the next
    // stat.
    EXPECT_TRUE (KeyProtection::unprotect (stored) == testKey);
    ASSERT_EQ (::stat (secretFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (KeyProtectionTest, ValuesThatCannotBeOpenedGiveAnEmptyKey)
{
    const auto stored = KeyProtection::protect (testKey);
    // Drops the prefix, which is five characters long, and leaves the base64 body.
    const auto body = stored.substring (5);

    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, body));
    auto bytes = decoded.getMemoryBlock();

    auto flipped = bytes;
    // Changes the lowest bit of the last byte, which belongs to the encrypted text. The
    // authentication tag no longer matches, so the result must be empty, not a slightly wrong key.
    flipped[(int) flipped.getSize() - 1] ^= 0x01;
    auto shortened = bytes;
    // Twenty bytes are fewer than the 24 of the nonce alone, so there is not even a tag to check.
    shortened.setSize (20);

    auto reencode = [] (const juce::MemoryBlock& block)
    {
        return juce::String (KeyProtection::storedPrefix) + juce::Base64::toBase64 (block.getData(), block.getSize());
    };

    const struct
    {
        const char* name;
        juce::String stored;
    } cases[] = {
        { "one bit changed", reencode (flipped) },
        { "cut short", reencode (shortened) },
        { "not base64", juce::String (KeyProtection::storedPrefix) + "%%%%" + body },
        { "prefix only", KeyProtection::storedPrefix },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (KeyProtection::unprotect (c.stored).isEmpty());
    }

    SCOPED_TRACE ("another user's secret");
    useFolder ("someone-else");
    // Creates the second folder's secret first. Without it the next line would pass merely because
    // no secret exists, not because the wrong one was used.
    EXPECT_TRUE (KeyProtection::protect ("other").isNotEmpty());
    EXPECT_TRUE (KeyProtection::unprotect (stored).isEmpty());
}

TEST_F (KeyProtectionTest, AnUnusableSecretNeverLeadsToAPlainKey)
{
    ASSERT_TRUE (secretFile().getParentDirectory().createDirectory());
    // Five bytes, where a secret has 32. protect must fail with an empty result here, neither
    // returning the plain key nor writing a new secret over the file.
    ASSERT_TRUE (secretFile().replaceWithText ("short"));

    EXPECT_TRUE (KeyProtection::protect (testKey).isEmpty());
    EXPECT_TRUE (secretFile().loadFileAsString() == "short") << "the user's file is left as it was";
}

TEST_F (KeyProtectionTest, RacingFirstUsesAgreeOnOneSecret)
{
    constexpr int numThreads = 8;
    // Sized up front so that each thread writes an element of its own, which needs no lock.
    std::vector<juce::String> stored (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&stored, t]
                              { stored[(size_t) t] = KeyProtection::protect (testKey); });

    for (auto& thread : threads)
        thread.join();

    // Each form is opened with the secret that ended up on disk. A thread that had sealed with a
    // secret of its own that lost the race would fail here.
    for (const auto& s : stored)
    {
        ASSERT_TRUE (s.isNotEmpty());
        EXPECT_TRUE (KeyProtection::unprotect (s) == testKey);
    }
}

TEST_F (KeyProtectionTest, EqualStoredFormsOnlyForTheSameKeyUnderTheSameSecret)
{
    const auto mine = KeyProtection::protect (testKey);

    // Keys differing in one character, or only in length, give unrelated texts of their own.
    for (const auto& other : { juce::String ("AIzaTest-key_-0123456789"), testKey.dropLastCharacters (1), testKey + testKey })
    {
        const auto stored = KeyProtection::protect (other);
        EXPECT_TRUE (stored != mine);
        // Characters 5 to 36 are 32 base64 digits, 32 x 6 = 192 bits, which is exactly the 24-byte
        // nonce at the front of the sealed bytes.
        EXPECT_TRUE (stored.substring (5, 37) != mine.substring (5, 37)) << "the nonces differ too";
        EXPECT_TRUE (KeyProtection::unprotect (stored) == other);
    }

    // Another user's secret stores the same key differently, and cannot open this user's form.
    useFolder ("someone-else");
    const auto theirs = KeyProtection::protect (testKey);
    EXPECT_TRUE (theirs != mine);
    EXPECT_TRUE (KeyProtection::unprotect (mine).isEmpty());
    EXPECT_TRUE (KeyProtection::unprotect (theirs) == testKey);
}

TEST_F (KeyProtectionTest, StoredFormsWithARandomNonceStillOpen)
{
    // Stored forms written before the nonce was derived: a random nonce, sealed with the secret.
    KeyProtection::protect ("make the secret");
    juce::MemoryBlock secret;
    ASSERT_TRUE (secretFile().loadFileAsData (secret));
    ASSERT_EQ (secret.getSize(), (size_t) crypto_secretbox_KEYBYTES);

    for (int i = 0; i < 3; ++i)
    {
        const juce::MemoryBlock plain (testKey.toRawUTF8(), testKey.getNumBytesAsUTF8());
        // Layout is nonce, tag, encrypted text: 24 + 16 + 29 = 69 bytes for testKey.
        juce::MemoryBlock sealed (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.getSize());
        auto* out = static_cast<unsigned char*> (sealed.getData());
        randombytes_buf (out, crypto_secretbox_NONCEBYTES);
        // Writes the tag and the encrypted text right behind the nonce, which it reads from the
        // front of the same buffer. The two ranges do not overlap.
        ASSERT_EQ (crypto_secretbox_easy (out + crypto_secretbox_NONCEBYTES, static_cast<const unsigned char*> (plain.getData()),
                                          plain.getSize(), out, static_cast<const unsigned char*> (secret.getData())),
                   0);

        const auto stored = juce::String (KeyProtection::storedPrefix) + juce::Base64::toBase64 (sealed.getData(), sealed.getSize());
        // Shows that the nonce here really differs from the one protect derives, so the next line
        // tests opening with the nonce read from the stored text.
        EXPECT_TRUE (stored != KeyProtection::protect (testKey));
        EXPECT_TRUE (KeyProtection::unprotect (stored) == testKey);
    }
}
