#pragma once

#include "storage/GuardedFile.h"
#include "storage/Result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One record of guids.dat, 45 bytes: the GUID as a signed 32-bit number, then the name as a length
// byte and 40 character bytes (Windows-1252). Also a GUID and name on their way in (an import line),
// whose name is cut to 40 bytes where it is stored.
struct GuidRecord
{
    static constexpr std::size_t kSize = 45;
    static constexpr std::size_t kNameCapacity = 40;
    std::int32_t guid = 0;
    std::string name;
};

// The player GUID database: for every six-character GUID seen, the first name seen with it unless the
// administrator replaced it. Workers look names up while the window lists and edits the records, so
// every access takes the one lock.
class GuidDatabase
{
public:
    // A missing file gives an empty database; whole records are read and a partial tail is ignored.
    // A file that is there but cannot be read leaves the database empty and is never saved over: it
    // may hold every name collected so far.
    // A file that ends inside a record loads its whole records and is Damaged (kept aside first).
    files::FileLoad load(const std::filesystem::path& file);
    void loadBytes(std::string_view bytes);
    // Replaces the file atomically with every record in order; refused for a file that could not be read.
    Result<void> save(const std::filesystem::path& file);
    std::string encode() const;

    // The stored name for the GUID, recording a new GUID with the current name (first 39 characters,
    // blanks trimmed) and then answering empty. Only GUIDs whose decimal text has 6 characters count.
    std::string nameForGuid(std::int32_t guid, std::string_view currentName);
    // The administrator's name for the GUID: trimmed, at most 40 characters.
    void setNameForGuid(std::int32_t guid, std::string_view name);

    // For the database window and the exchange file.
    std::vector<GuidRecord> records() const;
    std::size_t count() const;
    void clear();
    // The first record with the GUID gets the name, or a record is appended (import).
    void setOrAppend(std::int32_t guid, std::string_view name);
    // An exchange file's entries, in order and under one lock hold, so that no worker's new record
    // lands between two of them: a GUID that is not negative renames the first record with it, any
    // other entry is appended. Names are cut to 40 bytes.
    void applyImport(std::span<const GuidRecord> entries);
    // Whether the database changed since the last save (or load).
    bool modified() const;

private:
    // A record kept as its 45 file bytes: 100 000 GUIDs cost 4.5 MB and load without an allocation each.
    using StoredRecord = std::array<char, GuidRecord::kSize>;
    static std::int32_t guidOf(const StoredRecord& r);
    static std::string_view nameOf(const StoredRecord& r);
    static StoredRecord makeRecord(std::int32_t guid, std::string_view name);
    static void setName(StoredRecord& r, std::string_view name);

    std::vector<StoredRecord>::iterator findLocked(std::int32_t guid);
    std::string encodeLocked() const;

    mutable std::mutex m_lock;
    std::vector<StoredRecord> m_records;
    // Changes counted rather than flagged: a save made while workers record GUIDs marks saved only
    // the changes its snapshot holds.
    std::uint64_t m_changes = 0;
    std::uint64_t m_savedChanges = 0;
    // A file that could not be read, or was torn and could not be copied, may hold every name collected.
    files::SaveGuard m_guard;
};

// "abc123" -> the GUID number the game's status table means, 0 when the text is no number.
std::int32_t guidNumber(std::string_view text);
bool isSixCharacterGuid(std::int32_t guid);

} // namespace korvix
