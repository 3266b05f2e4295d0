#pragma once

#include "storage/Result.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvix::updater {

// Ed25519 signatures of a release. Each signature covers a context string that names what is signed
// and the version it belongs to, so that nothing signed can be taken for something else:
// - a job list: the version N and the exact bytes of verN.txt; published as verN.txt.sig, one line of
//   base64;
// - a file: the version it was released with, its path below the installation and its SHA-256;
//   published as dl/PATH.sig, one line "VERSION BASE64".
// Keys travel in base64; the public key sits in autoupdate.ini ("pubkey") or, without it, is the
// project key built into the updater.
struct KeyPair
{
    std::string publicKey; // base64
    std::string secretKey; // raw libsodium secret key bytes: only ever written to the keygen file
};

// The project's release key; its secret half is kept by the maintainers, never in the repository.
std::string_view builtInPublicKey();
// Whether `publicKey` is base64 of an Ed25519 public key.
bool validPublicKey(std::string_view publicKey);

Result<KeyPair> generateKeyPair();
// The public key that belongs to a secret key, in base64.
Result<std::string> publicKeyOf(std::string_view secretKey);

// The base64 signature of `bytes`; fails for a secret key of the wrong size.
Result<std::string> sign(std::string_view secretKey, std::string_view bytes);
// Whether `signature` (base64, blanks and line ends around it ignored) is the key's signature of `bytes`.
bool verify(std::string_view publicKey, std::string_view bytes, std::string_view signature);

// SHA-256 of a stream, fed piece by piece.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(std::string_view bytes);
    // The 32 raw bytes of the digest; the object is spent afterwards.
    std::string finish();
    static std::string of(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The text of verN.txt.sig for a job list.
Result<std::string> signJobList(std::string_view secretKey, int version, std::string_view jobList);
bool verifyJobList(std::string_view publicKey, int version, std::string_view jobList, std::string_view signatureFile);

struct FileSignature
{
    int version = 0;
    std::string signature; // base64
};
// The text of dl/PATH.sig for a file of `version` at `path` (relative, '/' between steps) with the
// SHA-256 `digest` (raw bytes).
Result<std::string> signFile(std::string_view secretKey, int version, std::string_view path, std::string_view digest);
// Reads "VERSION BASE64"; fails for anything else.
Result<FileSignature> parseFileSignature(std::string_view text);
bool verifyFile(std::string_view publicKey, const FileSignature& signature, std::string_view path,
                std::string_view digest);

} // namespace korvix::updater
