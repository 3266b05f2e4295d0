#pragma once

#include "history/WatchList.h"

#include <filesystem>
#include <memory>

struct sqlite3;

namespace korvix::history {

// The watch list's tables, added to a store of the layout before them (and to every new one).
extern const char* const kWatchTables;

// The watch list of a store the player history has opened (and checked, and brought up to date) before,
// on a connection of its own: for a thread that deals with the list alone.
Result<std::unique_ptr<WatchList>> openSqliteWatchList(const std::filesystem::path& file);

// The watch list on a connection the caller keeps open (the store's own); same thread rules.
std::unique_ptr<WatchList> makeSqliteWatchList(sqlite3* db);
// Removes alerts older than `before`, at most `maxRows`; gives how many went. Inside the caller's
// transaction: the alert log keeps addresses, so it follows the history's retention.
Result<std::int64_t> pruneWatchAlerts(sqlite3* db, Seconds before, std::int64_t maxRows);
// Removes the alerts about one player of the history (by his GUID, else by his names), before his
// names go.
Result<void> deleteWatchAlertsOf(sqlite3* db, const std::string& guid, PlayerId player);

} // namespace korvix::history
