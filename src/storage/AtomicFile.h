#pragma once

#include "storage/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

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
// The file keeps its form: a symlink stays and its target is replaced; what is no regular file (a FIFO,
// a device, /dev/stdout) is written directly; an existing file keeps its permission bits, except that
// a secret (`mode` without group and other bits) never keeps group or other bits.
Result<void> writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// The permission bits a save gives a file that exists with `existing`, asked for `requested`.
unsigned keptMode(unsigned existing, unsigned requested);

// What an interrupted save leaves: a temporary file named after its target.
bool isSaveTemporary(std::string_view fileName);
// Removes the temporary files that interrupted saves left in `folder` (not below it); gives how many.
// Only while no other program can be saving there (the data folder's lock is held).
std::size_t removeStaleTemporaries(const std::filesystem::path& folder);

// A file written in pieces that replaces its target only when committed: the pieces go to a temporary
// file in the target's folder, which commit() flushes and renames over the target. Without a commit
// (a failed download, an exception) the temporary file is removed and the target stays as it was.
// A target that is no regular file is written directly instead (see writeAtomically).
class AtomicWriter
{
public:
    explicit AtomicWriter(std::filesystem::path target);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Creates the temporary file; fails when the folder cannot take one.
    Result<void> open();
    Result<void> write(std::string_view bytes);
    // Gives the file `mode` (or the kept mode of the file it replaces), flushes it and renames it over
    // the target.
    Result<void> commit(unsigned mode);
    // Removes the temporary file, if any.
    void discard();

private:
    std::filesystem::path m_target; // as named by the caller, for messages
    std::filesystem::path m_real;   // where the bytes go: symlinks followed
    std::string m_temporary;
    int m_fd = -1;
    bool m_direct = false;                 // no regular file: written in place
    std::optional<struct stat> m_existing; // the file this save replaces
};

// Keeps a copy of a file that failed to load as NAME.damaged (NAME.damaged.1, .2, ... when an older,
// different copy is already there), so that no later save destroys it. Gives the copy's path.
Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& path);

} // namespace korvix::files
