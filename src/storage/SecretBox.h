#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Protection of stored passwords for the current user: libsodium's secretbox with a random key kept
// in the user's configuration folder (mode 0600). A protected value is a fixed prefix and base64 of
// nonce and ciphertext; a value without the prefix is a plain password from an older file.
namespace korvix::secret {

inline constexpr std::string_view kPrefix = "KX2S1:";

bool isProtected(std::string_view stored);

// nullopt when the key cannot be read or made; the reason goes to `error`.
std::optional<std::string> protect(std::string_view plain, std::string* error = nullptr);

struct Unprotected
{
    std::string value;
    bool ok = true; // false: protected, but the key does not open it (another user's or a lost key)
};
Unprotected unprotect(std::string_view stored);

// $XDG_CONFIG_HOME/Korvix2/secret.key, else ~/.config/Korvix2/secret.key.
std::filesystem::path keyFilePath();

} // namespace korvix::secret
