#pragma once

#include "storage/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvix::files {

// Reads a whole file.
Result<std::string> readAll(const std::filesystem::path& path);

// Reads a file of fixed-size records in pieces, handing each whole record to `record`; a partial last
// record is left out. Gives the file's size in bytes (`missing` is set when it does not exist). Keeps
// the peak memory of a large table low.
Result<std::uint64_t> readRecords(const std::filesystem::path& path, std::size_t recordSize,
                                  const std::function<void(std::string_view record)>& record, bool* missing = nullptr);

// Replaces `path` with `bytes` so that a reader sees either the old or the new file, never a part:
// a temporary file in the same folder is written, flushed to disk and renamed over the target.
Result<void> writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Keeps a copy of a file that failed to load as NAME.damaged (NAME.damaged.1, .2, ... when an older,
// different copy is already there), so that no later save destroys it. Gives the copy's path.
Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& path);

} // namespace korvix::files
