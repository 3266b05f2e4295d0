// actions.log: records survive the round trip, damage costs only the damaged line, and a log that
// cannot be read says so instead of looking empty.
#include "core/ActionLog.h"
#include "storage/AtomicFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <sys/stat.h>

using namespace korvix;
using korvix::test::TempDir;

namespace korvix {
// Failures show the records, not their bytes.
void PrintTo(const ActionRecord& r, std::ostream* os)
{
    *os << r.time << " " << r.server << " \"" << r.serverName << "\" \"" << r.player << "\" " << r.guid << " [";
    for (const auto& line : r.lines)
        *os << "\"" << line << "\" ";
    *os << "]";
}
} // namespace korvix

namespace {

namespace fs = std::filesystem;

// The names hold single Latin-1 bytes above 0x7F, which the log has to store as UTF-8 and give
// back as they were.
ActionRecord kick()
{
    return {"2026-12-15T11:20:31+01:00",
            "203.0.113.7:28960",
            "^1Sp\xE4ter ^7Server",
            "^3M\xFCller",
            "1234567",
            {"tell 3 ^9Kor^4vix: ^1bye", "sleep6000", "clientkick 3"}};
}

// Server name, player and GUID are empty here, and they have to survive as empty fields.
ActionRecord say()
{
    return {"2026-12-15T11:25:02+01:00", "203.0.113.8:28961", "", "", "", {"say ^9Kor^4vix: ^1gg"}};
}

// Writes past ActionLog, byte for byte, to plant damage that append() would not produce.
void appendRaw(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

TEST(ActionLogTest, RecordsComeBackAsWrittenAndTheFileIsUtf8)
{
    TempDir dir;
    const ActionLog log(dir / "actions.log");
    ASSERT_TRUE(log.append(kick()).ok());
    ASSERT_TRUE(log.append(say()).ok());
    // The comparison covers the order as well: the oldest record comes first.
    EXPECT_EQ(log.read(), (std::vector<ActionRecord>{kick(), say()}));

    // Reading back through the log would not show the encoding, so the raw bytes are searched:
    // 0xE4 must have become C3 A4, and 0xFC must have become C3 BC.
    const auto bytes = files::readAll(log.file());
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("^1Sp\xC3\xA4ter ^7Server"), std::string::npos) << *bytes;
    EXPECT_NE(bytes->find("^3M\xC3\xBCller"), std::string::npos) << *bytes;
    // kick() has three console lines and still takes a single line of the file.
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 2) << "one line per record";
}

TEST(ActionLogTest, TornLastLineIsSkippedAndTheNextAppendStaysReadable)
{
    TempDir dir;
    const ActionLog log(dir / "actions.log");
    ASSERT_TRUE(log.append(kick()).ok());
    // A crash in the middle of a write leaves part of a line without its newline.
    appendRaw(log.file(), R"({"time":"2026-12-15T11:21:00+01:00","server":"203.0.113.7:28960","lines":["clientki)");
    EXPECT_EQ(log.read(), std::vector<ActionRecord>{kick()});

    // The new record must not run on from the torn rest. Joined to it on one line, it would be
    // lost with the damage.
    ASSERT_TRUE(log.append(say()).ok());
    EXPECT_EQ(log.read(), (std::vector<ActionRecord>{kick(), say()}));
}

// Reading on from where the last reading ended: only what was appended since, a torn last line
// once it is whole, and a replaced (shorter) file from its start.
TEST(ActionLogTest, ReadingOnGivesOnlyWhatCameSince)
{
    TempDir dir;
    const ActionLog log(dir / "actions.log");
    auto tail = log.readFrom(0);
    ASSERT_TRUE(tail) << "a missing log is empty";
    EXPECT_TRUE(tail->records.empty());
    EXPECT_EQ(tail->end, 0u);

    ASSERT_TRUE(log.append(kick()).ok());
    tail = log.readFrom(0);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->records, std::vector<ActionRecord>{kick()});
    const auto afterKick = tail->end;
    EXPECT_EQ(afterKick, fs::file_size(log.file()));

    appendRaw(log.file(), R"({"time":"2026-12-15T11:21:00+01:00","server":"203.0.113.7:28960","lines":["clientki)");
    tail = log.readFrom(afterKick);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->records.empty());
    EXPECT_EQ(tail->end, afterKick) << "the torn line waits";

    ASSERT_TRUE(log.append(say()).ok());
    tail = log.readFrom(afterKick);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->records, std::vector<ActionRecord>{say()}) << "the torn line is skipped once it is ended";
    EXPECT_EQ(tail->end, fs::file_size(log.file()));
    const auto end = tail->end;
    tail = log.readFrom(end);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->records.empty());
    EXPECT_EQ(tail->end, end);

    fs::remove(log.file());
    ASSERT_TRUE(log.append(say()).ok());
    tail = log.readFrom(end);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->records, std::vector<ActionRecord>{say()}) << "a new, shorter file is read whole";
}

TEST(ActionLogTest, DamagedLinesInTheMiddleAreSkipped)
{
    // An array, because its size still counts what follows the NUL; a string made from the bare
    // literal would end there. One is taken off below for the terminator.
    static constexpr char kWithNul[] = "{\"time\":\"t\",\0\"server\":\"s\",\"lines\":[]}";
    const std::string damaged[] = {
        "not json at all",
        "",
        "{}",
        "[1, 2, 3]",
        R"({"time":"t","server":"1.2.3.4:1"})",                             // no lines
        R"({"time":"t","server":"1.2.3.4:1","lines":"clientkick 1"})",      // lines not a list
        R"({"time":"t","server":"1.2.3.4:1","lines":["clientkick 1", 2]})", // a line not a text
        R"({"time":5,"server":"1.2.3.4:1","lines":[]})",                    // time not a text
        R"({"server":"1.2.3.4:1","lines":[]})",                             // no time
        "{\"time\":\"t\",\"server\":\"\xE4\",\"lines\":[]}",                // not UTF-8
        std::string(kWithNul, sizeof kWithNul - 1),
    };
    TempDir dir;
    const ActionLog log(dir / "actions.log");
    ASSERT_TRUE(log.append(kick()).ok());
    // Each piece of damage gets its own newline, so it can spoil no line but its own.
    for (const auto& line : damaged)
        appendRaw(log.file(), line + "\n");
    // A good record after the damage shows that reading goes on to the end of the file.
    ASSERT_TRUE(log.append(say()).ok());
    EXPECT_EQ(log.read(), (std::vector<ActionRecord>{kick(), say()}));
}

TEST(ActionLogTest, LinesEndedByCrLfAreRead)
{
    TempDir dir;
    const ActionLog log(dir / "actions.log");
    ASSERT_TRUE(log.append(kick()).ok());
    const auto bytes = files::readAll(log.file());
    ASSERT_TRUE(bytes);
    std::string crlf = *bytes;
    // The last byte is the newline, so inserting at size - 1 turns the ending into CR LF.
    crlf.insert(crlf.size() - 1, "\r");
    ASSERT_TRUE(files::writeAtomically(log.file(), crlf));
    EXPECT_EQ(log.read(), std::vector<ActionRecord>{kick()});
}

TEST(ActionLogTest, MissingLogIsEmpty)
{
    TempDir dir;
    // A missing file and a missing folder both mean that nothing was logged yet.
    for (const auto& file : {dir / "actions.log", dir / "no-such-folder" / "actions.log"}) {
        const auto records = ActionLog(file).read();
        ASSERT_TRUE(records) << records.error();
        EXPECT_TRUE(records->empty()) << file;
    }
}

TEST(ActionLogTest, LogThatCannotBeReadIsAnError)
{
    TempDir dir;
    // A folder in the log's place cannot be read even by root, so this part needs no child
    // process.
    fs::create_directory(dir / "actions.log");
    const auto directory = ActionLog(dir / "actions.log").read();
    EXPECT_FALSE(directory);
    EXPECT_FALSE(directory.error().empty());

    // Permissions only hold for an ordinary user; as root the scenario runs as "nobody".
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // Both logs are written before their access is taken away. The child must fail on permissions,
    // not on a missing file, which would count as an empty log.
    ASSERT_TRUE(ActionLog(dir / "locked.log").append(say()).ok());
    fs::permissions(dir / "locked.log", fs::perms::none);
    // Here the file itself stays readable but its folder cannot be entered, which must not be
    // taken for a missing file.
    fs::create_directory(dir / "closed");
    ASSERT_TRUE(ActionLog(dir / "closed" / "actions.log").append(say()).ok());
    fs::permissions(dir / "closed", fs::perms::none);

    // The scenario returns its failure as text, since an EXPECT that fails in the child process
    // would not reach this one. The execute bits set on the test folder above let "nobody" get as
    // far as the two logs.
    const std::string failure = test::runWithoutPrivileges([&dir]() -> std::string {
        for (const auto& file : {dir / "locked.log", dir / "closed" / "actions.log"}) {
            const auto records = ActionLog(file).read();
            if (records)
                return file.string() + " read as a log of " + std::to_string(records->size()) + " records";
        }
        return {};
    });
    // Opened again before the check, or an ordinary user's TempDir could not empty the folder.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    EXPECT_EQ(failure, "");
}

TEST(ActionLogTest, AppendThatCannotWriteIsAnError)
{
    TempDir dir;
    // The first path is itself a folder, the second lies in a folder that append() is expected not
    // to make.
    for (const auto& file : {dir.path(), dir / "no-such-folder" / "actions.log"}) {
        const auto appended = ActionLog(file).append(say());
        EXPECT_FALSE(appended.ok()) << file;
        EXPECT_NE(appended.error().find(file.string()), std::string::npos) << appended.error();
    }
}

TEST(ActionLogTest, LocalTimeIsIsoWithTheOffset)
{
    const char* saved = std::getenv("TZ");
    // Copied, because the pointer from getenv may not survive the setenv calls below.
    const std::string before = saved ? saved : "";
    struct Case
    {
        const char* zone;
        const char* offset;
    };
    // POSIX zones count the hours west of Greenwich, so the sign turns round: EST5 is -05:00 and
    // -5:30 is +05:30. None of them has a summer time, so the offsets hold on every day of the
    // year.
    for (const Case c : {Case{"UTC0", "+00:00"}, Case{"EST5", "-05:00"}, Case{"<+0530>-5:30", "+05:30"}}) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const std::string now = ActionLog::localTimeNow();
        EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << now;
        // The offset is the last six characters, such as "+05:30".
        EXPECT_EQ(now.substr(now.size() - 6), c.offset) << c.zone;
    }
    // An unset TZ is not the same as an empty one, so it is unset again rather than set to "".
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
