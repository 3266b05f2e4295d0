#include "ActionLog.h"

#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"
#include "storage/TextSplit.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace korvix {
namespace {

using nlohmann::json;

// Reads errno as it is now, so it must be called before another system call can change it.
std::string errnoText()
{
    return std::strerror(errno);
}

// Whether the file's last byte ends a line; true for an empty or missing file.
bool endsWithNewline(int fd)
{
    // The end position is the file's size. A failed seek gives -1 and counts like an empty file,
    // so no newline is added.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0)
        return true;
    char last = '\n';
    // The last byte of a 10-byte file is at offset 9. A failed read counts as a finished line.
    return ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

} // namespace

ActionLog::ActionLog(std::filesystem::path file) : m_file(std::move(file))
{
}

// The dump has no indentation, and JSON writes a line break inside a text as \n, so a record
// always takes exactly one line of the file.
std::string ActionLog::recordLine(const ActionRecord& r)
{
    // Made an array from the start: a record without lines must be stored as [], since parseLine
    // rejects null.
    json lines = json::array();
    for (const auto& line : r.lines)
        lines.push_back(cp1252::toUtf8(line));
    const json object = {{"time", cp1252::toUtf8(r.time)},
                         {"server", cp1252::toUtf8(r.server)},
                         {"servername", cp1252::toUtf8(r.serverName)},
                         {"player", cp1252::toUtf8(r.player)},
                         {"guid", cp1252::toUtf8(r.guid)},
                         {"lines", lines}};
    // Replacement characters instead of an exception: a name is never worth losing the record.
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// A record needs time, server and lines; a missing servername, player or guid becomes an empty
// text. Unknown keys are ignored.
std::optional<ActionRecord> ActionLog::parseLine(std::string_view line)
{
    // The false turns exceptions off, so a torn line gives a discarded value instead of a throw.
    const json object = json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
        return cp1252::fromUtf8(it->get<std::string>());
    };
    const auto lines = object.find("lines");
    if (lines == object.end() || !lines->is_array())
        return std::nullopt;
    ActionRecord r;
    const auto time = text("time");
    const auto server = text("server");
    if (!time || !server)
        return std::nullopt;
    r.time = *time;
    r.server = *server;
    r.serverName = text("servername").value_or("");
    r.player = text("player").value_or("");
    r.guid = text("guid").value_or("");
    for (const auto& line : *lines) {
        // One entry that is not a text rejects the whole record, so a shortened list of lines
        // never passes for a complete one.
        if (!line.is_string())
            return std::nullopt;
        r.lines.push_back(cp1252::fromUtf8(line.get<std::string>()));
    }
    return r;
}

Result<void> ActionLog::append(const ActionRecord& record) const
{
    std::string bytes = recordLine(record);
    // Read access too: the check for a torn last line reads the file's last byte.
    const int fd = ::open(m_file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result<void>::failure("cannot open " + m_file.string() + ": " + errnoText());
    // After a torn ending such as {"time":"20 the new bytes start with a newline. Otherwise the
    // new record would join the fragment and both would be unreadable.
    if (!endsWithNewline(fd))
        bytes.insert(bytes.begin(), '\n');
    std::string_view rest = bytes;
    // One write usually takes everything. After a short one, say 100 of 300 bytes, the loop goes
    // on with the remaining 200, and a call interrupted by a signal is repeated.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop might never end.
        if (written <= 0) {
            // Taken before the close, which may overwrite errno.
            const std::string error = errnoText();
            ::close(fd);
            return Result<void>::failure("cannot write " + m_file.string() + ": " + error);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Some file systems report a failed write only on closing, so success is not claimed before
    // this.
    if (::close(fd) != 0)
        return Result<void>::failure("cannot write " + m_file.string() + ": " + errnoText());
    return Result<void>::success();
}

Result<std::vector<ActionRecord>> ActionLog::read() const
{
    // A file that is merely missing leaves ec clear, so a set ec means that the check itself
    // failed.
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_file, ec);
    // A folder that cannot be searched is no proof that the log is missing.
    if (ec)
        return Result<std::vector<ActionRecord>>::failure("cannot read " + m_file.string() + ": " + ec.message());
    if (!exists)
        return std::vector<ActionRecord>{};
    const auto bytes = files::readAll(m_file);
    if (!bytes)
        return Result<std::vector<ActionRecord>>::failure(bytes.error());
    return parse(*bytes);
}

Result<ActionLog::Tail> ActionLog::readFrom(std::uint64_t from) const
{
    using R = Result<Tail>;
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Tail{};
        return R::failure("cannot read " + m_file.string() + ": " + errnoText());
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        const std::string error = errnoText();
        ::close(fd);
        return R::failure("cannot read " + m_file.string() + ": " + error);
    }
    if (static_cast<std::uint64_t>(size) < from)
        from = 0;
    std::string bytes(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - from), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    const auto lastNewline = bytes.rfind('\n');
    Tail tail;
    tail.end = from;
    if (lastNewline == std::string::npos)
        return tail;
    bytes.resize(lastNewline + 1);
    tail.records = parse(bytes);
    tail.end = from + bytes.size();
    return tail;
}

// Keeps the order of the file. Unreadable lines are dropped without a report, so the result can be
// shorter than the file.
std::vector<ActionRecord> ActionLog::parse(std::string_view bytes)
{
    std::vector<ActionRecord> records;
    for (std::string_view line : textLines(bytes)) {
        if (auto record = parseLine(line))
            records.push_back(std::move(*record));
    }
    return records;
}

std::string ActionLog::localTimeNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // localtime_r fills this local struct, whereas localtime would use a static one shared between
    // threads.
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    // The stamp has 24 characters, as in 2026-12-15T11:20:31+0100, and fits the buffer. The colon
    // goes in before the last two digits, at position 22.
    std::string text = stamp;
    // ISO-8601 writes the offset as +01:00; strftime gives +0100.
    if (text.size() >= 5)
        text.insert(text.size() - 2, ":");
    return text;
}

} // namespace korvix
