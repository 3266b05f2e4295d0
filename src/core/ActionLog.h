#pragma once

#include "storage/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One queued player action as the action log keeps it. Texts are the program's own Windows-1252
// game texts in memory; the file holds them as UTF-8.
struct ActionRecord
{
    std::string time;               // ISO-8601 local time with its UTC offset, e.g. "2026-12-15T11:20:31+01:00"
    std::string server;             // "IP:PORT" as the server list holds it
    std::string serverName;         // the server's name as stored
    std::string player;             // where one player is meant, else empty
    std::string guid;               // that player's GUID text, else empty
    std::vector<std::string> lines; // the queued lines, in order

    bool operator==(const ActionRecord&) const = default;
};

// actions.log in the data folder: every player action that was queued, one JSON object per line,
// oldest first. It is a record for the admin beyond what the servers keep; it never holds a password.
class ActionLog
{
public:
    static constexpr std::string_view kFileName = "actions.log";
    // Before a line that was due but not sent, because its player no longer held the slot.
    static constexpr std::string_view kNotSentMark = "not sent: ";

    explicit ActionLog(std::filesystem::path file);

    // Appends one line in a single write. A torn last line left by a crash is ended first, so it
    // stays a line of its own that reading skips.
    Result<void> append(const ActionRecord& record) const;
    // Every readable record, oldest first; lines that are not a whole record are skipped. A missing
    // file is an empty log; a file that cannot be read is an error.
    Result<std::vector<ActionRecord>> read() const;

    // The records of the whole lines from byte `from` on, and where the last of them ends (a torn last
    // line is left for later). A file shorter than `from` was replaced: it is read from its start.
    struct Tail
    {
        std::vector<ActionRecord> records;
        std::uint64_t end = 0;
    };
    Result<Tail> readFrom(std::uint64_t from) const;

    // The current local time in the form of ActionRecord::time.
    static std::string localTimeNow();

    // The file's layout: one record as its line (newline included), one line back into a record, and
    // a whole file's readable records.
    static std::string recordLine(const ActionRecord& record);
    static std::optional<ActionRecord> parseLine(std::string_view line);
    static std::vector<ActionRecord> parse(std::string_view bytes);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

} // namespace korvix
