#pragma once

#include "storage/DataFolder.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvix::cli {

enum ExitCode : int {
    ExitOk = 0,
    ExitNegative = 1, // the server did not answer, no match, not found
    ExitUsage = 2,
    ExitFailure = 3, // damaged file, unreadable data
};

// Thrown by a command to end with an exit code and a one-line message on stderr.
struct CliExit
{
    int code;
    std::string message;
};

// What every command shares: the global options and the output conventions.
class CliContext
{
public:
    std::optional<std::string> dataDirOption;
    std::optional<std::string> traceFile;

    DataFolder dataFolder() const { return DataFolder::fromOption(dataDirOption); }

    static void printJson(const nlohmann::json& document);
    // The first line of a password file (CR LF or LF); ends the command with exit 3 when unreadable.
    static std::string readPasswordFile(const std::string& path);
    // Game texts are Windows-1252; JSON is UTF-8.
    static std::string utf8(std::string_view text);
};

} // namespace korvix::cli
