#pragma once

#include "storage/Result.h"

#include <string>
#include <string_view>

namespace korvix::updater {

// Ed25519 signatures of the update files. A signature is published beside each file as a one-line
// text: the 64 signature bytes in base64. Keys travel in base64 too; the public key sits in
// autoupdate.ini ("pubkey") or, without it, is the project key built into the updater.
struct KeyPair
{
    std::string publicKey; // base64
    std::string secretKey; // raw libsodium secret key bytes: only ever written to the keygen file
};

// The project's release key; its secret half is kept by the maintainers, never in the repository.
std::string_view builtInPublicKey();

Result<KeyPair> generateKeyPair();
// The base64 signature of `bytes`; fails for a secret key of the wrong size.
Result<std::string> sign(std::string_view secretKey, std::string_view bytes);
// Whether `signature` (base64, blanks and line ends around it ignored) is the key's signature of `bytes`.
bool verify(std::string_view publicKey, std::string_view bytes, std::string_view signature);
// The public key that belongs to a secret key, in base64.
Result<std::string> publicKeyOf(std::string_view secretKey);

} // namespace korvix::updater
