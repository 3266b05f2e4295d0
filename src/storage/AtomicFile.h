#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvix::files {

// Reads a whole file; nullopt with a reason in `error` when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& path, std::string* error = nullptr);

// Replaces `path` with `bytes` so that a reader sees either the old or the new file, never a part:
// a temporary file in the same folder is written, flushed to disk and renamed over the target.
bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     unsigned mode = 0644);

// Keeps a copy of a file that failed to load as NAME.damaged (NAME.damaged.1, .2, ... when an older,
// different copy is already there), so that no later save destroys it. Returns the copy's path.
std::optional<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& path, std::string* error = nullptr);

} // namespace korvix::files
