#pragma once

#include "storage/Result.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// The program's plain-text logs (JoinLOG.txt, updateLOG.txt): one appended line per entry, the local
// time first. They never receive a password.
namespace korvix::plainlog {

// The local time as "dd.mm hh:nn:ss", 24-hour clock.
std::string timeStamp(std::time_t when);

// "STAMP ENTRY": the line as it is written, without the line break.
std::string line(std::time_t when, std::string_view entry);

// Appends the line and a CR LF to `file`, creating it when missing.
Result<void> append(const std::filesystem::path& file, std::string_view entry, std::time_t when = std::time(nullptr));

} // namespace korvix::plainlog
