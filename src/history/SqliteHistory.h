#pragma once

#include "history/PlayerHistory.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace korvix::history {

// The store's file in the data folder.
inline constexpr std::string_view kHistoryFileName = "history.sqlite";
// The layout this program writes; older files are brought up to it when opened.
inline constexpr int kSchemaVersion = 5;
// A player's names, addresses, last_seen and session end are written at most this often per server
// while nothing about him changes.
inline constexpr Seconds kWriteInterval = 60;
// A server's player set this long after its previous one ends every open session there: the server
// was not polled in between, so nobody can say who stayed.
inline constexpr Seconds kSessionGap = 600;

// Opens (or creates) the store in one SQLite file: WAL, so one writer and any number of readers, also
// in other processes, work at once. A file that is no database or fails its check is moved aside as
// NAME.damaged (NAME.damaged.1, ... beside older copies) and a new store is started; `notice` then
// gets what happened, for the user. Each object is one connection for one thread.
Result<std::unique_ptr<PlayerHistory>> openSqliteHistory(const std::filesystem::path& file,
                                                         std::string* notice = nullptr);

} // namespace korvix::history
