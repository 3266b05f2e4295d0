/*
 * Follows a join from the request to the running game: building the parameter text, cutting it
 * into arguments, putting a runner in front, starting the process, and writing the log and the
 * name and password histories. The single steps come first, partly with real files and processes;
 * the fixture then runs joinServer() as a whole, with a starter and a message receiver that record
 * into vectors. A password may reach the started game, but not the log, the history files in the
 * clear, or the start shown to the user. Some tests set environment variables for the whole
 * process, so they must not run in parallel threads.
 */
#include "TestSupport.h"

#include "launcher/GameLauncher.h"
#include "launcher/JoinCommand.h"
#include "launcher/JoinHistory.h"
#include "settings/ProgramSettings.h"
#include "storage/AtomicFile.h"
#include "storage/PlainLog.h"
#include "storage/SecretBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace korvix;
using korvix::test::TempDir;

namespace {

using Words = std::vector<std::string>;

// An unreadable file gives a text instead of an error, so a test can also state that a file was
// not written, as the refused joins do for JoinLOG.txt.
std::string fileText(const std::filesystem::path& path)
{
    return files::readAll(path).value_or("<missing>");
}

TEST(JoinCommandTest, ParameterTextAndTheArgumentsTheGameGets)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* password;
        const char* startParams;
        const char* text;
        Words arguments;
    };
    // An empty password is still written as a quoted pair and must arrive as an empty argument, or
    // +name would be taken for the password. Extra blanks, such as the double one between start
    // words or the last one without start parameters, stay in the text but make no argument.
    const Case cases[] = {
        {"defaults",
         "^1Fox",
         "pw",
         "+exec config.cfg",
         "+connect \"10.0.0.1:28960\" +password \"pw\" +name \"^1Fox\" +exec config.cfg",
         {"+connect", "10.0.0.1:28960", "+password", "pw", "+name", "^1Fox", "+exec", "config.cfg"}},
        {"leading blanks in the name stay",
         "  Fox ",
         "",
         "+exec config.cfg",
         "+connect \"10.0.0.1:28960\" +password \"\" +name \"  Fox \" +exec config.cfg",
         {"+connect", "10.0.0.1:28960", "+password", "", "+name", "  Fox ", "+exec", "config.cfg"}},
        {"several start words, one quoted",
         "Fox",
         "a b",
         "+set fs_game \"mods/my pam\"  +set r_mode 6",
         "+connect \"10.0.0.1:28960\" +password \"a b\" +name \"Fox\" +set fs_game \"mods/my pam\"  +set r_mode 6",
         {"+connect", "10.0.0.1:28960", "+password", "a b", "+name", "Fox", "+set", "fs_game", "mods/my pam", "+set",
          "r_mode", "6"}},
        {"no start parameters",
         "Fox",
         "",
         "",
         "+connect \"10.0.0.1:28960\" +password \"\" +name \"Fox\" ",
         {"+connect", "10.0.0.1:28960", "+password", "", "+name", "Fox"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = joinParameterText("10.0.0.1", 28960, c.password, c.name, c.startParams);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(splitCommandLine(text), c.arguments);
    }
}

TEST(JoinCommandTest, CommandLinesAreCutByTheWindowsRules)
{
    struct Case
    {
        const char* line;
        Words arguments;
    };
    // A backslash is special only in front of a quote: two of them there give one backslash and
    // the quote closes, while three give one backslash and a literal quote. Elsewhere each
    // backslash stays, as in back\\slash. Quotes inside a word join its parts, and an empty pair
    // makes an empty argument.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"open end", {"open end"}},
        {"C:\\Games\\CoD2\\ \"C:\\Program Files\\\\\" next", {"C:\\Games\\CoD2\\", "C:\\Program Files\\", "next"}},
        {"a\\\"b \"c\\\\\\\"d\"", {"a\"b", "c\\\"d"}},
        {"back\\\\slash", {"back\\\\slash"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.arguments);
    }
}

TEST(JoinCommandTest, MissingProgramMessagesNameTheVersion)
{
    const std::pair<int, const char*> known[] = {
        {5, "Konnte Call of Duty 1.4 EXE nicht finden"},     {6, "Konnte Call of Duty 1.5 EXE nicht finden"},
        {21, "Konnte Call of Duty 1.41 EXE nicht finden"},   {22, "Konnte Call of Duty 1.51 EXE nicht finden"},
        {115, "Konnte Call of Duty 2 1.0 EXE nicht finden"}, {117, "Konnte Call of Duty 2 1.2 EXE nicht finden"},
        {118, "Konnte Call of Duty 2 1.3 EXE nicht finden"},
    };
    for (const auto& [protocol, message] : known)
        EXPECT_EQ(missingProgramMessage(protocol), message) << protocol;
    // 116 and 119 lie right beside known protocols, so this also catches a lookup by range instead
    // of by exact number.
    for (const int unknown : {0, 1, 116, 119, -1})
        EXPECT_FALSE(missingProgramMessage(unknown).has_value()) << unknown;
}

TEST(JoinCommandTest, TheRunnerStartsTheProgramInItsFolder)
{
    const Words args{"+connect", "1.2.3.4:1"};
    // The runner becomes the program and the game its first argument, but the working folder is
    // the game's, not the runner's.
    const ProgramStart wine = windowsProgramStart("wine", "/games/cod2/CoD2MP_s.exe", args);
    EXPECT_EQ(wine, (ProgramStart{"wine", {"/games/cod2/CoD2MP_s.exe", "+connect", "1.2.3.4:1"}, "/games/cod2"}));
    // The runner setting may hold several words. It is cut with quotes respected, so the
    // WINEPREFIX setting keeps its blank and stays one argument.
    const ProgramStart words = windowsProgramStart("env \"WINEPREFIX=/my prefix\" wine64", "/g/CoD.exe", args);
    EXPECT_EQ(words,
              (ProgramStart{"env", {"WINEPREFIX=/my prefix", "wine64", "/g/CoD.exe", "+connect", "1.2.3.4:1"}, "/g"}));
    // With an empty runner the program is started directly and the arguments are passed on
    // unchanged.
    const ProgramStart native = windowsProgramStart("", "/g/cod2_lnxded", args);
    EXPECT_EQ(native, (ProgramStart{"/g/cod2_lnxded", args, "/g"}));
}

TEST(JoinHistoryTest, EntriesAreTrimmedAndMovedToTheEnd)
{
    Words list{"Fox", "Bear", "fox", "Owl"};
    // The entry is trimmed before it is compared; the equal one leaves its place, the text goes to
    // the end, and the trimmed text is returned.
    EXPECT_EQ(JoinHistory::remember(list, "  Fox\t"), "Fox");
    EXPECT_EQ(list, (Words{"Bear", "fox", "Owl", "Fox"})) << "equal means equal letter case too";
    EXPECT_EQ(JoinHistory::remember(list, "Owl"), "Owl");
    EXPECT_EQ(list, (Words{"Bear", "fox", "Fox", "Owl"}));
    // A text of blanks is trimmed to nothing and still kept, so an empty entry is a valid one.
    EXPECT_EQ(JoinHistory::remember(list, "   "), "");
    EXPECT_EQ(list, (Words{"Bear", "fox", "Fox", "Owl", ""}));
}

TEST(JoinHistoryTest, FilesRoundTripWithPasswordsNeverInTheClear)
{
    TempDir dir;
    JoinHistory history;
    history.rememberName("^1Red Fox");
    history.rememberName("Bear");
    history.rememberPassword("clan-secret-1");
    history.rememberPassword("");
    // Remembering the name again moves it behind Bear instead of adding a second line, which gives
    // the file order checked below.
    history.rememberName("^1Red Fox");
    ASSERT_TRUE(history.save(dir.path()));

    EXPECT_EQ(fileText(dir / "names.txt"), "Bear\r\n^1Red Fox\r\n");
    const std::string passes = fileText(dir / "passes.txt");
    EXPECT_EQ(passes.find("clan-secret-1"), std::string::npos);
    std::size_t lines = 0;
    // Counts the protected lines by their prefix; adding 1 moves past the last hit, without which
    // the loop would not end. Two hits mean that the empty password is protected as well.
    for (std::size_t at = 0; (at = passes.find(secret::kPrefix, at)) != std::string::npos; at += 1)
        ++lines;
    EXPECT_EQ(lines, 2u) << passes;
    EXPECT_EQ(std::filesystem::status(dir / "passes.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Loading must give back the order and the empty password, not just the texts that are not
    // empty.
    const JoinHistory loaded = JoinHistory::load(dir.path());
    EXPECT_EQ(loaded.names(), (Words{"Bear", "^1Red Fox"}));
    EXPECT_EQ(loaded.passwords(), (Words{"clan-secret-1", ""}));
}

TEST(JoinHistoryTest, OlderPlainFilesAreReadAndProtectedAtOnce)
{
    TempDir dir;
    // As an older version left it: in clear, readable by the group.
    ASSERT_TRUE(files::writeAtomically(dir / "passes.txt", "old-plain\r\n\r\nsecond\n", 0640));
    // The two files mix CRLF and LF, and the last name has no line end. The blank line in
    // passes.txt is an empty password and must not be skipped.
    ASSERT_TRUE(files::writeAtomically(dir / "names.txt", "One\nTwo"));
    JoinHistory history = JoinHistory::load(dir.path());
    EXPECT_EQ(history.passwords(), (Words{"old-plain", "", "second"}));
    EXPECT_EQ(history.names(), (Words{"One", "Two"}));
    // Protected by the reading itself, before any join is saved.
    EXPECT_EQ(fileText(dir / "passes.txt").find("old-plain"), std::string::npos);
    EXPECT_EQ(fileText(dir / "passes.txt").find("second"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(dir / "passes.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // This load reads the protected form that the first load wrote, so both forms must give the
    // same list.
    EXPECT_EQ(JoinHistory::load(dir.path()).passwords(), (Words{"old-plain", "", "second"}));
    // Saving after a load from plain text must not protect the entries a second time.
    ASSERT_TRUE(history.save(dir.path()));
    EXPECT_EQ(JoinHistory::load(dir.path()).passwords(), (Words{"old-plain", "", "second"}));
}

TEST(JoinHistoryTest, AHistoryFileThatCannotBeReadIsNeverWrittenOver)
{
    TempDir dir;
    // A link that leads nowhere readable (root reads every file, so no mode can show it).
    std::filesystem::create_symlink("names.txt", dir / "names.txt");
    ASSERT_TRUE(files::writeAtomically(dir / "passes.txt", "", 0600));
    JoinHistory history = JoinHistory::load(dir.path());
    // The link names itself, so following it fails even though an entry of that name exists. Each
    // file has its own flag, and passes.txt stays usable.
    EXPECT_TRUE(history.namesUnreadable());
    EXPECT_FALSE(history.passwordsUnreadable());
    history.rememberName("New");
    history.rememberPassword("pw");
    EXPECT_TRUE(history.save(dir.path())) << "the join's other file is saved";
    // A write that renames a new file into place would have turned the link into a plain file, so
    // a link that is still there shows names.txt was left alone.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "names.txt"));
    EXPECT_EQ(JoinHistory::load(dir.path()).passwords(), (Words{"pw"}));
}

TEST(JoinHistoryTest, PasswordsUnderAnotherKeyAreLeftOutAndNothingIsWrittenWithoutAKey)
{
    TempDir dir;
    JoinHistory history;
    history.rememberPassword("mine");
    ASSERT_TRUE(history.save(dir.path()));
    ::setenv("XDG_CONFIG_HOME", (dir / "someone-else").c_str(), 1);
    // The key is looked up below XDG_CONFIG_HOME, so the changed folder hides the one used for
    // saving. An entry that cannot be opened is dropped, not returned in its stored form.
    EXPECT_TRUE(JoinHistory::load(dir.path()).passwords().empty());

    // A key that cannot be made: the old passes.txt stays as it was, nothing goes out in the clear.
    const std::string before = fileText(dir / "passes.txt");
    ::setenv("XDG_CONFIG_HOME", (dir / "damaged-key").c_str(), 1);
    // keyFilePath() depends on the variable just set, so the folder has to be made after that
    // call.
    std::filesystem::create_directories(secret::keyFilePath().parent_path());
    {
        // The unnamed stream closes at the end of the statement, so the five bytes are on disk
        // before save() looks for a key.
        std::ofstream(secret::keyFilePath()) << "short";
    }
    JoinHistory other;
    other.rememberPassword("never-in-clear");
    other.rememberName("Fox");
    // The result reports the passwords that could not be written, although the names were saved.
    EXPECT_FALSE(other.save(dir.path()));
    EXPECT_EQ(fileText(dir / "passes.txt"), before);
    EXPECT_EQ(fileText(dir / "names.txt"), "Fox\r\n") << "the names are written all the same";
}

TEST(PlainLogTest, LinesCarryTheLocalTimeAndAreAppended)
{
    TempDir dir;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With TZ set and tzset() called, local time is UTC and the expected texts do not depend on
    // the machine.
    const std::time_t when = 1'700'000'000; // 14.11.2023 22:13:20 UTC
    EXPECT_EQ(plainlog::line(when, "entry"), "14.11 22:13:20 entry");
    // Three hours after 22:13:20 is past midnight, so the date has to move on as well, and the
    // hour gets its leading zero.
    EXPECT_EQ(plainlog::timeStamp(when + 3600 * 3), "15.11 01:13:20") << "24-hour clock, two digits each";
    ASSERT_TRUE(plainlog::append(dir / "x.txt", "one", when));
    ASSERT_TRUE(plainlog::append(dir / "x.txt", "two", when));
    EXPECT_EQ(fileText(dir / "x.txt"), "14.11 22:13:20 one\r\n14.11 22:13:20 two\r\n");
    // A missing file is created, but a missing folder is not; the failure goes back to the caller.
    EXPECT_FALSE(plainlog::append(dir / "missing-folder" / "x.txt", "three", when));
}

// The join procedure with a starter that records instead of starting.
class GameLauncherTest : public ::testing::Test
{
protected:
    // dir has to stay above game: members are initialised in the order of declaration, and game is
    // built from it.
    TempDir dir;
    std::filesystem::path game = dir / "games" / "cod2" / "CoD2MP_s.exe";
    ProgramSettings settings;
    JoinHistory history;
    std::vector<ProgramStart> started;
    std::vector<std::string> told;
    JoinEnvironment environment;
    // The name starts with a blank on purpose: the game gets it unchanged, while the history keeps
    // the trimmed form.
    JoinRequest request{118, "10.0.0.1", 28960, " Fox", "hidden-pw"};

    void SetUp() override
    {
        std::filesystem::create_directories(game.parent_path());
        std::ofstream(game) << "MZ";
        // Only protocol 118 gets a program, so a test can choose another protocol to find none.
        settings.setExePathFor(118, game.string());
        environment.dataFolder = dir.path();
        // Reporting success lets joinServer() go on as after a real start. A test can replace this
        // function to see a failure.
        environment.start = [this](const ProgramStart& start) {
            started.push_back(start);
            return Result<void>::success();
        };
        environment.tell = [this](const std::string& message) { told.push_back(message); };
    }

    std::string joinLog() { return fileText(dir / "JoinLOG.txt"); }
};

TEST_F(GameLauncherTest, StartsTheGameLogsWithoutPasswordAndKeepsTheHistories)
{
    const JoinOutcome outcome = joinServer(request, settings, history, environment);
    ASSERT_EQ(started.size(), 1u);
    // The runner and the start parameters come from the default settings, as the fixture sets
    // neither.
    EXPECT_EQ(started[0], (ProgramStart{"wine",
                                        {game.string(), "+connect", "10.0.0.1:28960", "+password", "hidden-pw", "+name",
                                         " Fox", "+exec", "config.cfg"},
                                        game.parent_path()}));
    ASSERT_TRUE(outcome.game && outcome.shownGame);
    // Position 4 follows the program, +connect, the address and +password. The start above holds
    // the real password here, and only the copy meant for display has it replaced.
    EXPECT_EQ(outcome.shownGame->arguments[4], kHiddenPassword);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(outcome.name, "Fox");
    EXPECT_EQ(history.names(), Words{"Fox"});
    EXPECT_EQ(history.passwords(), Words{"hidden-pw"});

    const std::string log = joinLog();
    // The pattern has to match the whole file, so exactly one entry was written. Of the two blanks
    // after Name: the second belongs to the name.
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d\.\d\d \d\d:\d\d:\d\d Protocol: 118 Server: 10\.0\.0\.1:28960 )"
                                                 R"(Name:  Fox Params: \+exec config\.cfg\r\n)")))
        << log;
    for (const char* file : {"JoinLOG.txt", "names.txt", "passes.txt"})
        EXPECT_EQ(fileText(dir / file).find("hidden-pw"), std::string::npos) << file;
}

TEST_F(GameLauncherTest, TextsThatWouldChangeTheGamesArgumentsAreRefused)
{
    struct Case
    {
        const char* what;
        JoinRequest request;
    };
    // Name and password stand between quotes in the parameter text. A quote in the name would
    // close them early, and +exec evil.cfg would reach the game as arguments of its own.
    const Case cases[] = {
        {"a quote in the name", {118, "10.0.0.1", 28960, "Fox\" +exec evil.cfg \"", "pw"}},
        {"a line end in the password", {118, "10.0.0.1", 28960, "Fox", "pw\n+exec evil.cfg"}},
        {"a tab in the name", {118, "10.0.0.1", 28960, "Fox\t+set x", "pw"}},
        {"an argument as the address", {118, "-host", 28960, "Fox", "pw"}},
        {"a blank in the address", {118, "10.0.0.1 +exec", 28960, "Fox", "pw"}},
        {"no port", {118, "10.0.0.1", 0, "Fox", "pw"}},
    };
    for (const auto& c : cases) {
        // The messages are cleared for each case so that the count of one holds for it alone. The
        // list of starts is left to grow, as no case may add to it.
        told.clear();
        const JoinOutcome outcome = joinServer(c.request, settings, history, environment);
        EXPECT_TRUE(started.empty()) << c.what;
        EXPECT_FALSE(outcome.shownGame) << c.what;
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_NE(told[0].find("nicht gestartet"), std::string::npos) << c.what;
    }
    // A refused join leaves no trace: no log file is created and the name is not remembered.
    EXPECT_EQ(joinLog(), "<missing>");
    EXPECT_TRUE(history.names().empty());
    // A host name and the umlauts of a name are fine.
    joinServer({118, "cod.example.org", 28960, "J\xFCrgen", "pw"}, settings, history, environment);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(GameLauncherTest, GameTextsReachTheStartedProgramInTheDesktopEncoding)
{
    request.name = "W\xFCrfel";
    settings.startParams = "+set sv_punkbuster 0 +set name \"\xC4rger\"";
    joinServer(request, settings, history, environment);
    ASSERT_EQ(started.size(), 1u);
    const Words& args = started[0].arguments;
    // Position 6 is the value of +name. The single byte FC becomes the two UTF-8 bytes C3 BC, and
    // the quoted name in the start parameters is converted as well.
    EXPECT_EQ(args[6], "W\xC3\xBCrfel");
    EXPECT_EQ(args.back(), "\xC3\x84rger");
    EXPECT_EQ(history.names(), Words{"W\xFCrfel"}) << "the files keep the game's encoding";
}

TEST_F(GameLauncherTest, AMissingProgramIsToldAndTheOtherStepsStillRun)
{
    // The fixture sets no program for protocol 21, so the message for that version is told instead
    // of a start.
    request.protocol = 21;
    settings.joinCommand = (dir / "tools" / "teamspeak.sh").string();
    const JoinOutcome outcome = joinServer(request, settings, history, environment);
    EXPECT_EQ(told, Words{"Konnte Call of Duty 1.41 EXE nicht finden"});
    EXPECT_FALSE(outcome.game);
    ASSERT_EQ(started.size(), 1u) << "only the join command";
    // The script is started directly, without the runner, and in its own folder.
    EXPECT_EQ(started[0], (ProgramStart{settings.joinCommand, {}, dir / "tools"}));
    EXPECT_NE(joinLog().find("Protocol: 21 "), std::string::npos);
    EXPECT_EQ(history.names(), Words{"Fox"});
}

TEST_F(GameLauncherTest, AnUnknownProtocolStartsAndTellsNothing)
{
    // No message exists for protocol 0, so the join ends without a start or a notice, yet the log
    // still gets its entry.
    request.protocol = 0;
    joinServer(request, settings, history, environment);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_NE(joinLog().find("Protocol: 0 "), std::string::npos);
}

TEST_F(GameLauncherTest, AWindowsJoinCommandGoesThroughTheRunner)
{
    settings.runner = "wine64";
    // The ending in capitals still marks a Windows program. The game is started first, so the join
    // command is the second start.
    settings.joinCommand = "/opt/ts/TS3.EXE";
    joinServer(request, settings, history, environment);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1], (ProgramStart{"wine64", {"/opt/ts/TS3.EXE"}, "/opt/ts"}));
}

TEST_F(GameLauncherTest, ARunnerThatCannotStartIsToldPlainly)
{
    // The real starter replaces the recording one, so the message carries the error text of the
    // system.
    environment.start = startDetached;
    settings.runner = (dir / "no-such-wine").string();
    const JoinOutcome outcome = joinServer(request, settings, history, environment);
    // A start that failed must not be reported as a game in the outcome.
    EXPECT_FALSE(outcome.game);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("no-such-wine: No such file or directory"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("Starten mit"), std::string::npos) << told[0];
}

TEST(ProcessStartTest, StartsDetachedInTheFolderAndReportsFailures)
{
    TempDir dir;
    const auto script = dir / "record.sh";
    // The script writes to a temporary name and renames it when done, so the loop below cannot see
    // half an output.
    ASSERT_TRUE(files::writeAtomically(
        script,
        "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$OUT.tmp\"\nmv \"$OUT.tmp\" \"$OUT\"\n",
        0755));
    ::setenv("OUT", (dir / "out.txt").c_str(), 1);
    std::filesystem::create_directories(dir / "work dir");
    // The blank in the folder, the argument with a blank and the empty argument show that no shell
    // cuts the texts again.
    ASSERT_TRUE(startDetached({script.string(), {"a b", "", "c"}, dir / "work dir"}));
    // The process is detached and cannot be waited for, so its output file is polled for at least
    // 500 times 10 ms, about five seconds, before the check fails.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "out.txt"); ++i)
        ::usleep(10'000);
    EXPECT_EQ(fileText(dir / "out.txt"), (dir / "work dir").string() + "\n[a b]\n[]\n[c]\n");

    // The error has to name what is missing, the program here and the folder in the next case,
    // since both give the same system text.
    const auto missing = startDetached({(dir / "nothing").string(), {}, {}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("nothing: No such file or directory"), std::string::npos);
    const auto noFolder = startDetached({script.string(), {}, dir / "gone"});
    ASSERT_FALSE(noFolder);
    EXPECT_NE(noFolder.error().find("gone: No such file or directory"), std::string::npos);
    // The file exists but has no execute bit, which even root needs to start it.
    ASSERT_TRUE(files::writeAtomically(dir / "plain.txt", "x", 0644));
    const auto notExecutable = startDetached({(dir / "plain.txt").string(), {}, {}});
    EXPECT_FALSE(notExecutable);
}

TEST(ProcessStartTest, ProgramsAreFoundInThePathLikeTheShellDoes)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "bin1");
    std::filesystem::create_directories(dir / "bin2");
    // bin1 comes first in the path, but its tool has no execute bit, so the search has to go on to
    // bin2.
    ASSERT_TRUE(files::writeAtomically(dir / "bin1" / "tool", "x", 0644));
    ASSERT_TRUE(files::writeAtomically(dir / "bin2" / "tool", "#!/bin/sh\n", 0755));
    const std::string path = (dir / "bin1").string() + ":" + (dir / "bin2").string();
    EXPECT_EQ(findProgram("tool", path), (dir / "bin2" / "tool").string()) << "a file that cannot run is passed over";
    // A name with a slash is returned as it is, without a search and without a check that it
    // exists.
    EXPECT_EQ(findProgram("./relative/tool", path), "./relative/tool");
    EXPECT_EQ(findProgram("absent", path), "");
    EXPECT_EQ(findProgram("", path), "");
}

} // namespace
