#include "services/UserDataProtection.h"

#if JUCE_LINUX || JUCE_BSD

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t nonceBytes = crypto_secretbox_NONCEBYTES;
constexpr size_t macBytes = crypto_secretbox_MACBYTES;

/** The per-user secret, wiped from memory when it goes out of scope. */
struct Secret
{
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes {};

    Secret() = default;
    ~Secret() { sodium_memzero (bytes.data(), bytes.size()); }

    JUCE_DECLARE_NON_COPYABLE (Secret)
};

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int descriptorToOwn) noexcept : fd (descriptorToOwn) {}
    ~ScopedDescriptor() { close(); }

    int get() const noexcept { return fd; }

    bool close() noexcept
    {
        const auto ok = fd < 0 || ::close (fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd;

    JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
};

bool sodiumIsReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool readExactly (int fd, unsigned char* dest, size_t count)
{
    while (count > 0)
    {
        const auto n = ::read (fd, dest, count);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        dest += n;
        count -= (size_t) n;
    }

    // The file must hold the secret and nothing else.
    unsigned char extra = 0;
    return ::read (fd, &extra, 1) == 0;
}

bool writeExactly (int fd, const unsigned char* source, size_t count)
{
    while (count > 0)
    {
        const auto n = ::write (fd, source, count);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        source += n;
        count -= (size_t) n;
    }

    return true;
}

enum class Outcome
{
    ok,
    missing,
    lostRace,
    failed
};

Outcome readSecret (const juce::String& path, Secret& secret)
{
    ScopedDescriptor file (::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));

    if (file.get() < 0)
        return errno == ENOENT ? Outcome::missing : Outcome::failed;

    struct stat info
    {
    };

    if (::fstat (file.get(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size != (off_t) secret.bytes.size())
        return Outcome::failed;

    // Someone widened the mode since it was made: close it to others before using it again.
    if ((info.st_mode & 077) != 0 && ::fchmod (file.get(), 0600) != 0)
        return Outcome::failed;

    return readExactly (file.get(), secret.bytes.data(), secret.bytes.size()) ? Outcome::ok : Outcome::failed;
}

bool makeFolder (const juce::File& folder)
{
    // Another process may be making either level at the same moment: what counts is that it exists.
    const auto parent = folder.getParentDirectory();

    if (! parent.isDirectory())
        parent.createDirectory();

    if (! parent.isDirectory())
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** The secret appears under its name complete or not at all: it is written to a temporary file
    that only the user can open, then hard-linked into place. Of two processes racing here,
    one wins the link and the other goes back to read the winner's secret. */
Outcome createSecret (const juce::File& folder, const juce::String& path, Secret& secret)
{
    if (! makeFolder (folder))
        return Outcome::failed;

    Secret fresh;
    randombytes_buf (fresh.bytes.data(), fresh.bytes.size());

    juce::String temporaryPath;
    int fd = -1;

    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryPath = path + ".new-" + juce::String::toHexString ((juce::int64) randombytes_random());
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0 && errno != EEXIST)
            return Outcome::failed;
    }

    if (fd < 0)
        return Outcome::failed;

    ScopedDescriptor file (fd);
    const auto written = writeExactly (fd, fresh.bytes.data(), fresh.bytes.size()) && ::fsync (fd) == 0;

    if (! file.close() || ! written)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return Outcome::failed;
    }

    const auto linked = ::link (temporaryPath.toRawUTF8(), path.toRawUTF8()) == 0;
    const auto linkError = errno;
    ::unlink (temporaryPath.toRawUTF8());

    if (! linked)
        return linkError == EEXIST ? Outcome::lostRace : Outcome::failed;

    secret.bytes = fresh.bytes;
    return Outcome::ok;
}

/** The nonce for sealing plain: BLAKE2b of the plain bytes, keyed with a subkey of the secret. */
bool deriveNonce (const Secret& secret, const juce::MemoryBlock& plain, unsigned char* nonce)
{
    static_assert (crypto_kdf_KEYBYTES == crypto_secretbox_KEYBYTES, "the secret is the subkeys' master key");
    static_assert (nonceBytes >= crypto_generichash_BYTES_MIN && nonceBytes <= crypto_generichash_BYTES_MAX, "nonce size");

    Secret nonceKey;

    if (crypto_kdf_derive_from_key (nonceKey.bytes.data(), nonceKey.bytes.size(), 1, "VxtNonce", secret.bytes.data()) != 0)
        return false;

    return crypto_generichash (nonce, nonceBytes, static_cast<const unsigned char*> (plain.getData()),
                               (unsigned long long) plain.getSize(), nonceKey.bytes.data(), nonceKey.bytes.size())
           == 0;
}

bool loadSecret (const juce::File& folder, bool createIfMissing, Secret& secret)
{
    const auto path = folder.getChildFile (UserDataProtection::secretFileName).getFullPathName();

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto found = readSecret (path, secret);

        if (found == Outcome::ok)
            return true;

        if (found != Outcome::missing || ! createIfMissing)
            return false;

        const auto created = createSecret (folder, path, secret);

        if (created != Outcome::lostRace)
            return created == Outcome::ok;
    }

    return false;
}
} // namespace

bool UserDataProtection::seal (const juce::MemoryBlock& plain, juce::MemoryBlock& sealed, const juce::File& secretFolder)
{
    Secret secret;

    if (! sodiumIsReady() || ! loadSecret (secretFolder, true, secret))
        return false;

    // nonce | MAC | ciphertext: the nonce travels with what it sealed. It is a keyed hash of the
    // plain bytes, so sealing the same bytes under the same secret gives the same result and an
    // unchanged project saves unchanged; a nonce repeats only with its message, so equality of two
    // sealed values is all that this reveals. The hash key is a subkey of the secret, never the
    // secret itself. Opening does not care how the nonce was chosen: random ones still open.
    sealed.setSize (nonceBytes + macBytes + plain.getSize());
    auto* out = static_cast<unsigned char*> (sealed.getData());

    if (! deriveNonce (secret, plain, out))
        return false;

    return crypto_secretbox_easy (out + nonceBytes, static_cast<const unsigned char*> (plain.getData()),
                                  (unsigned long long) plain.getSize(), out, secret.bytes.data())
           == 0;
}

bool UserDataProtection::open (const juce::MemoryBlock& sealed, juce::MemoryBlock& plain, const juce::File& secretFolder)
{
    plain.reset();

    if (sealed.getSize() < nonceBytes + macBytes)
        return false;

    Secret secret;

    if (! sodiumIsReady() || ! loadSecret (secretFolder, false, secret))
        return false;

    const auto* in = static_cast<const unsigned char*> (sealed.getData());
    const auto plainSize = sealed.getSize() - nonceBytes - macBytes;

    // One spare byte, so the destination is a real buffer even for an empty message.
    juce::HeapBlock<unsigned char> opened (plainSize + 1);

    if (opened == nullptr)
        return false;

    if (crypto_secretbox_open_easy (opened.get(), in + nonceBytes, (unsigned long long) (sealed.getSize() - nonceBytes),
                                    in, secret.bytes.data())
        != 0)
        return false;

    plain.replaceAll (opened.get(), plainSize);
    sodium_memzero (opened.get(), plainSize);
    return true;
}

#endif
