/*
 * Turns a password into text that can be stored, and back, with a key kept in a file. protect()
 * and unprotect() both get it from loadKey(), which serves a cached key or reads the file,
 * creating it first if absent. The cache is shared by the whole process under g_keyMutex. Both
 * callers work on their own copy of the key and wipe that after use.
 */
#include "SecretBox.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvix::secret {
namespace fs = std::filesystem;

namespace {

std::mutex g_keyMutex;
fs::path g_keyPath;
std::vector<unsigned char> g_key;

bool readKey(const fs::path& path, std::vector<unsigned char>& key, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than a key is asked for, so a file that is too long gives a different count
    // and is refused like a short one.
    key.assign(crypto_secretbox_KEYBYTES + 1, 0);
    const ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) {
        error = "the key file " + path.string() + " is damaged";
        return false;
    }
    key.resize(crypto_secretbox_KEYBYTES);
    return true;
}

// Takes the group's and others' bits away from the user's own file or folder.
void keepToOwner(const fs::path& path, unsigned mode)
{
    struct stat st
    { };
    // lstat() looks at a link itself, so links are left alone, as are files of other users. A file
    // with mode 0644 ends as 0600, a folder with 0755 as 0700.
    if (::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && !S_ISLNK(st.st_mode))
        ::chmod(path.c_str(), (st.st_mode & 0777 & ~077u) | (mode & 0700));
}

// The key of the current user, made on first use. Never overwrites an existing key file.
bool loadKey(std::vector<unsigned char>& key, std::string& error)
{
    // sodium_init() returns 1 when it already ran, so only a negative result is a failure.
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return false;
    }
    const fs::path path = keyFilePath();
    std::lock_guard guard(g_keyMutex);
    // The path is compared because it comes from the environment, which may change between calls.
    if (!g_key.empty() && g_keyPath == path) {
        key = g_key;
        return true;
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        fs::create_directories(path.parent_path(), ec);
        ::chmod(path.parent_path().c_str(), 0700);
        // O_EXCL makes the creation fail when another process was faster; EEXIST then leads on to
        // reading the key that is there.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::vector<unsigned char> fresh(crypto_secretbox_KEYBYTES);
            crypto_secretbox_keygen(fresh.data());
            const bool written =
                ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && ::fsync(fd) == 0;
            ::close(fd);
            // A partly written file is removed, as later calls would find it and refuse it as
            // damaged.
            if (!written) {
                ::unlink(path.c_str());
                error = "cannot write " + path.string();
                return false;
            }
        } else if (errno != EEXIST) {
            error = "cannot create " + path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // A key folder or key file that others can read (an older setup, a careless copy) is closed again.
    keepToOwner(path.parent_path(), 0700);
    keepToOwner(path, 0600);
    if (!readKey(path, key, error))
        return false;
    g_key = key;
    g_keyPath = path;
    return true;
}

} // namespace

fs::path keyFilePath()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return fs::path(xdg) / "Korvix2" / "secret.key";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config" / "Korvix2" / "secret.key";
}

bool isProtected(std::string_view stored)
{
    return stored.substr(0, kPrefix.size()) == kPrefix;
}

std::optional<std::string> protect(std::string_view plain, std::string* error)
{
    std::vector<unsigned char> key;
    std::string reason;
    if (!loadKey(key, reason)) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    // Holds the nonce, then MAC and ciphertext. An 8-byte password gives 24 + 16 + 8 = 48 bytes,
    // which are 64 base64 characters, or 70 with the prefix.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    // A nonce must not repeat under one key; it is no secret and travels in front.
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    std::string encoded(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating 0, which is cut off here.
    encoded.resize(std::strlen(encoded.c_str()));
    return std::string(kPrefix) + encoded;
}

Unprotected unprotect(std::string_view stored)
{
    if (!isProtected(stored))
        return {std::string(stored), true};
    std::vector<unsigned char> key;
    std::string reason;
    if (!loadKey(key, reason))
        return {{}, false};
    const std::string_view encoded = stored.substr(kPrefix.size());
    std::vector<unsigned char> box(encoded.size());
    std::size_t boxLen = 0;
    // With no end pointer given, stray characters after the base64 make the decoding fail. The
    // minimum length keeps the subtraction below from wrapping.
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxLen, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return {{}, false};
    }
    std::string plain(boxLen - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Opening verifies the MAC, so a wrong key or changed bytes give a failure, not garbage.
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                   box.data() + crypto_secretbox_NONCEBYTES,
                                                   boxLen - crypto_secretbox_NONCEBYTES, box.data(), key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    if (!opened)
        return {{}, false};
    return {std::move(plain), true};
}

} // namespace korvix::secret
