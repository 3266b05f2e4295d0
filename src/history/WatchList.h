#pragma once

#include "history/PlayerHistory.h"
#include "storage/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvix::history {

using WatchId = std::int64_t;

// A player the admins want to hear about as soon as he appears on any polled server.
struct WatchEntry
{
    enum class Kind {
        Guid,    // the rcon table's GUID, exactly
        Name,    // a name pattern: colour codes and case ignored, `*` for any run of characters
        Address, // one IPv4 address or a CIDR range "81.2.0.0/16"
    };
    WatchId id = 0;
    Kind kind = Kind::Guid;
    std::string value;   // game text, as the admin gave it (a pattern keeps its colour codes)
    std::string note;    // the admin's reason, shown in the alert
    std::string addedBy; // the desktop user, or "korvix2-cli (user)"
    Seconds added = 0;

    bool operator==(const WatchEntry&) const = default;
};

// The words the command line and the store use for the kinds.
const char* kindWord(WatchEntry::Kind kind);
std::optional<WatchEntry::Kind> kindFromWord(const std::string& word);

// One alert as it was given: who appeared where, and which entry he matched.
struct WatchAlert
{
    Seconds time = 0;
    WatchId entry = 0;
    std::string player; // his name with colour codes
    std::string guid;
    std::string ip;
    std::string server; // "IP:PORT"

    bool operator==(const WatchAlert&) const = default;
};

// The watch list and its alert log, kept beside the player history (the SQLite store implements both
// on one connection, for one thread, like the rest of it).
class WatchList
{
public:
    virtual ~WatchList() = default;

    // Checks the value (see checkWatchValue); the stored entry comes back with its id.
    virtual Result<WatchEntry> addEntry(const WatchEntry& entry) = 0;
    // Oldest first.
    virtual Result<std::vector<WatchEntry>> entries() = 0;
    // False when there was no such entry.
    virtual Result<bool> removeEntry(WatchId id) = 0;
    // Changes with every entry added or removed (by any connection): how many there are and the
    // highest number given.
    virtual Result<std::pair<std::int64_t, std::int64_t>> entriesMark() = 0;

    virtual Result<void> appendAlert(const WatchAlert& alert) = 0;
    // Newest first, at most `limit`.
    virtual Result<std::vector<WatchAlert>> alerts(std::size_t limit) = 0;
};

} // namespace korvix::history
