#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvix::files {

// Reads a whole file; nullopt with a reason in `error` when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& path, std::string* error = nullptr);

// Reads a file of fixed-size records in pieces, handing each whole record to `record`; a partial last
// record is left out. Returns the file's size in bytes, or nullopt with a reason in `error` when it
// cannot be read (`missing` is set when it does not exist). Keeps the peak memory of a large table low.
std::optional<std::uint64_t> readRecords(const std::filesystem::path& path, std::size_t recordSize,
                                         const std::function<void(std::string_view record)>& record,
                                         std::string* error = nullptr, bool* missing = nullptr);

// Replaces `path` with `bytes` so that a reader sees either the old or the new file, never a part:
// a temporary file in the same folder is written, flushed to disk and renamed over the target.
bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     unsigned mode = 0644);

// Keeps a copy of a file that failed to load as NAME.damaged (NAME.damaged.1, .2, ... when an older,
// different copy is already there), so that no later save destroys it. Returns the copy's path.
std::optional<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& path, std::string* error = nullptr);

} // namespace korvix::files
