#pragma once

#include "storage/Result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvix::files {

// The one rule for every file the program loads and later saves: a file that was there but could not
// be read completely is kept as NAME.damaged before anything could overwrite it; when it cannot be
// read at all, or no copy could be kept, it is the only copy of what it holds and is never saved over
// until a later load succeeds.

// What loading a file found.
struct FileLoad
{
    enum class State { Loaded, Missing, Unreadable, Damaged };
    State state = State::Missing;
    std::string error; // why it did not load
    std::optional<std::filesystem::path> damagedCopy;

    // Loaded, or there was no file: nothing to tell.
    bool ok() const { return state == State::Loaded || state == State::Missing; }
    bool missing() const { return state == State::Missing; }
    // The file must not be saved over: unreadable, or damaged without a copy.
    bool keepFile() const { return state == State::Unreadable || (state == State::Damaged && !damagedCopy); }
};

// The file's bytes, with `load` set to Loaded; nullopt with `load` set to Missing or Unreadable when
// there is nothing to parse.
std::optional<std::string> readGuarded(const std::filesystem::path& file, FileLoad& load);

// Sets `load` to Damaged with `error` and keeps a copy of the file; when no copy can be kept, the
// error says so and keepFile() turns true.
void markDamaged(const std::filesystem::path& file, std::string error, FileLoad& load);

// Remembers the file that must not be saved over. Not thread-safe by itself: an owner shared between
// threads keeps it under its own lock.
class SaveGuard
{
public:
    // After each load of `file`: protects it when the load says so, else lifts any protection.
    void afterLoad(const std::filesystem::path& file, const FileLoad& load);
    // A failure when saving to `file` (the same file under any name) would destroy what could not be read.
    Result<void> allowSave(const std::filesystem::path& file) const;
    bool protects(const std::filesystem::path& file) const;

private:
    std::filesystem::path m_protected;
};

} // namespace korvix::files
