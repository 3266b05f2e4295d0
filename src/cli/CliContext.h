#pragma once

#include "storage/DataFolder.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace korvix::cli {

enum ExitCode : int {
    ExitOk = 0,       // the server (or the data folder) did what was asked
    ExitNegative = 1, // the server did not answer or refused; no match, not found
    ExitUsage = 2,
    ExitFailure = 3, // damaged or unreadable local file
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
    // The data folder for a command that reads from it: a folder named with --data-dir must exist, so
    // that a mistyped one is not taken for an empty one.
    DataFolder readingFolder() const;

    static void printJson(const nlohmann::json& document);
    // One JSON document on one line, for the streamed output.
    static void printJsonLine(const nlohmann::json& document);
    // The first line of a password file (CR LF or LF); exit 3 when unreadable, 2 when it is empty.
    static std::string readPasswordFile(const std::string& path);
    // Game texts are Windows-1252; JSON and the terminal are UTF-8.
    static std::string utf8(std::string_view text);
    // An argument or file text (UTF-8) as game text; a character Windows-1252 cannot hold, or bytes
    // that are not UTF-8, end the command with exit 2 naming `what`.
    static std::string gameText(std::string_view utf8, std::string_view what);
    // A free TEXT argument: "-" reads it from standard input (so long pastes are no limit), one final
    // line break dropped.
    static std::string argumentText(const std::string& argument);
    // A decimal number (digits only, no sign, no base prefix) from min to max; else exit 2 naming `what`.
    static long long decimal(std::string_view text, std::string_view what, long long min, long long max);
};

// An integer option that takes decimal digits only: "010" is ten, "0x2" is refused (a usage error).
CLI::Option* addDecimalOption(CLI::App* cmd, const std::string& name, std::function<void(long long)> take,
                              long long min, long long max, const std::string& description);
CLI::Option* addDecimalOption(CLI::App* cmd, const std::string& name, int& target, long long min, long long max,
                              const std::string& description);

} // namespace korvix::cli
