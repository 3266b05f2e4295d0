/*
 * Signs and checks release data with libsodium: detached Ed25519 signatures over messages put
 * together here, and SHA-256 fed in pieces. Signing and verifying use the same message builders,
 * so both cover identical bytes; a change to a context or separator makes signatures already
 * published fail. A job list is signed as a whole, a file through its digest. Malformed input
 * comes back as a failed Result or as false.
 */
#include "Signing.h"

#include "storage/Numbers.h"

#include <sodium.h>

#include <vector>

namespace korvix::updater {

namespace {

// Each kind of signed message starts with its own context, so that a signature of one kind never
// verifies as another.
constexpr std::string_view kJobListContext = "Korvix2 update job list\n";
constexpr std::string_view kFileContext = "Korvix2 update file\n";
constexpr std::string_view kBlanks = " \t\r\n";

// sodium_init() returns 1 when the library was already initialised, hence the >= 0. The static
// runs it once, also with several threads, and keeps the outcome for the life of the process.
bool ready()
{
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && kBlanks.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    while (!text.empty() && kBlanks.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    return text;
}

std::string toBase64(const unsigned char* bytes, std::size_t size)
{
    // The macro counts the closing NUL: 32 key bytes need 45 characters here, and the resize below
    // leaves the 44 of base64.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

// Accepts only text that decodes to exactly `expected` bytes. Longer input does not fit the buffer
// and shorter input fails the length comparison. Because an end pointer is passed, libsodium does
// not itself reject characters left over after the base64, so `end` is compared with the end of
// the text.
bool fromBase64(std::string_view text, std::size_t expected, std::vector<unsigned char>& bytes)
{
    text = trimmed(text);
    bytes.assign(expected, 0);
    std::size_t length = 0;
    const char* end = nullptr;
    return sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == expected && end == text.data() + text.size();
}

std::string jobListMessage(int version, std::string_view jobList)
{
    std::string message(kJobListContext);
    // The line end closes the number; without it, version 1 with a list starting with "2" would
    // give the same bytes as version 12.
    message += std::to_string(version) + '\n';
    message += jobList;
    return message;
}

// The path never holds a line end (job lines are split at them), and the digest has a fixed length.
std::string fileMessage(int version, std::string_view path, std::string_view digest)
{
    std::string message(kFileContext);
    message += std::to_string(version) + '\n';
    message += path;
    message += '\n';
    message += digest;
    return message;
}

} // namespace

std::string_view builtInPublicKey()
{
    return "mZS/NocDp8W2AXS0L9lU3T2xohwtEgp0C9LG7SDvM/A=";
}

// Checks the form only, that is 32 bytes of base64, not whether they are a usable curve point.
bool validPublicKey(std::string_view publicKey)
{
    std::vector<unsigned char> key;
    return fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES, key);
}

Result<KeyPair> generateKeyPair()
{
    if (!ready())
        return Result<KeyPair>::failure("libsodium could not be initialised");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // The secret key stays raw and may contain zero bytes, so its length is the string's size and
    // not that of a C string.
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(publicKey, reinterpret_cast<unsigned char*>(secretKey.data()));
    return KeyPair{toBase64(publicKey, sizeof publicKey), std::move(secretKey)};
}

Result<std::string> sign(std::string_view secretKey, std::string_view bytes)
{
    if (!ready())
        return Result<std::string>::failure("libsodium could not be initialised");
    // libsodium takes the key as a bare pointer and reads all 64 bytes, so a shorter one would be
    // read past its end.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return Result<std::string>::failure("not an update signing key");
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    return toBase64(signature, sizeof signature);
}

bool verify(std::string_view publicKey, std::string_view bytes, std::string_view signature)
{
    std::vector<unsigned char> key;
    std::vector<unsigned char> sig;
    // A malformed key or signature gives the same false as a signature that does not match.
    if (!ready() || !fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES, key) ||
        !fromBase64(signature, crypto_sign_BYTES, sig))
        return false;
    return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       key.data()) == 0;
}

// An Ed25519 secret key of libsodium carries its public key in the second half, so this is a copy
// and needs no initialised library.
Result<std::string> publicKeyOf(std::string_view secretKey)
{
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return Result<std::string>::failure("not an update signing key");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(publicKey, reinterpret_cast<const unsigned char*>(secretKey.data()));
    return toBase64(publicKey, sizeof publicKey);
}

// Completed only in this source, which keeps sodium.h out of the header; the destructor has to be
// defined below this point for the same reason.
struct Sha256::State
{
    crypto_hash_sha256_state state;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    (void)ready();
    crypto_hash_sha256_init(&m_state->state);
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes)
{
    crypto_hash_sha256_update(&m_state->state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256::finish()
{
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&m_state->state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

std::string Sha256::of(std::string_view bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}

Result<std::string> signJobList(std::string_view secretKey, int version, std::string_view jobList)
{
    auto signature = sign(secretKey, jobListMessage(version, jobList));
    if (!signature)
        return signature;
    // The line end makes the signature a one-line text file; verify() trims it off again.
    return *signature + "\n";
}

bool verifyJobList(std::string_view publicKey, int version, std::string_view jobList, std::string_view signatureFile)
{
    return verify(publicKey, jobListMessage(version, jobList), signatureFile);
}

Result<std::string> signFile(std::string_view secretKey, int version, std::string_view path, std::string_view digest)
{
    auto signature = sign(secretKey, fileMessage(version, path, digest));
    if (!signature)
        return signature;
    return std::to_string(version) + " " + *signature + "\n";
}

Result<FileSignature> parseFileSignature(std::string_view text)
{
    text = trimmed(text);
    const auto blank = text.find(' ');
    // Without a blank the whole text is tried as the number, and the test below then refuses it.
    // "7 QUJD" gives version 7 and the signature "QUJD"; a tab does not separate the two.
    const auto version = digitsInt(text.substr(0, blank));
    if (blank == std::string_view::npos || !version)
        return Result<FileSignature>::failure("not a file signature (VERSION BASE64)");
    return FileSignature{*version, std::string(trimmed(text.substr(blank + 1)))};
}

// The version is taken from the signature file but is part of the signed message, so a changed
// number no longer verifies. Which versions are acceptable is for the caller to decide, as
// Run::install does.
bool verifyFile(std::string_view publicKey, const FileSignature& signature, std::string_view path,
                std::string_view digest)
{
    return digest.size() == crypto_hash_sha256_BYTES &&
           verify(publicKey, fileMessage(signature.version, path, digest), signature.signature);
}

} // namespace korvix::updater
