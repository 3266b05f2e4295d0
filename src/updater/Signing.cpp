#include "Signing.h"

#include <sodium.h>

#include <vector>

namespace korvix::updater {

namespace {

bool ready()
{
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::string toBase64(const unsigned char* bytes, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

bool fromBase64(std::string_view text, std::size_t expected, std::vector<unsigned char>& bytes)
{
    while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    while (!text.empty() && std::string_view(" \t\r\n").find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    bytes.assign(expected, 0);
    std::size_t length = 0;
    return sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == expected;
}

} // namespace

std::string_view builtInPublicKey()
{
    return "mZS/NocDp8W2AXS0L9lU3T2xohwtEgp0C9LG7SDvM/A=";
}

Result<KeyPair> generateKeyPair()
{
    if (!ready())
        return Result<KeyPair>::failure("libsodium could not be initialised");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(publicKey, reinterpret_cast<unsigned char*>(secretKey.data()));
    return KeyPair{toBase64(publicKey, sizeof publicKey), std::move(secretKey)};
}

Result<std::string> sign(std::string_view secretKey, std::string_view bytes)
{
    if (!ready())
        return Result<std::string>::failure("libsodium could not be initialised");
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
    if (!ready() || !fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES, key) ||
        !fromBase64(signature, crypto_sign_BYTES, sig))
        return false;
    return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       key.data()) == 0;
}

Result<std::string> publicKeyOf(std::string_view secretKey)
{
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return Result<std::string>::failure("not an update signing key");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(publicKey, reinterpret_cast<const unsigned char*>(secretKey.data()));
    return toBase64(publicKey, sizeof publicKey);
}

} // namespace korvix::updater
