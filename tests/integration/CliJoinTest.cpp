// korvix2-cli join: the configured runner started with the game's arguments in the game's folder, the
// protocol asked from a simulated server, and the files a join leaves.
#include "CliRunner.h"
#include "TestSupport.h"

#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

using Words = std::vector<std::string>;

// Each test gets its own folder with a two-byte game file, a shell script in the runner's place, a
// config.cfg naming both, and one simulated server. The command under test starts the script, the
// script writes down its folder and arguments, and recorded() reads them back. This shows what the
// runner truly got, not only what the command prints.
class CliJoinTest : public ::testing::Test
{
protected:
    // Must stay the first member: the paths and env below are initialised from it, and members are
    // initialised in declaration order.
    TempDir dir;
    std::filesystem::path data = dir / "data";
    // The spaces matter: the path has to reach the runner as one argument and serve as its working
    // folder.
    std::filesystem::path gameFolder = dir / "Call of Duty 2";
    std::filesystem::path record = dir / "record.txt";
    // RECORD has to pass through the command to the script it starts, which takes its output path
    // from there.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "RECORD=" + record.string()};
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;

    void SetUp() override
    {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(gameFolder);
        // The script only notes this path and never opens the file, so two bytes are enough.
        ASSERT_TRUE(files::writeAtomically(gameFolder / "CoD2MP_s.exe", "MZ"));
        // Stands in for wine: notes where it runs and what it got, one argument per line.
        ASSERT_TRUE(files::writeAtomically(dir / "runner.sh",
                                           "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                                           "> \"$RECORD.tmp\"\nmv \"$RECORD.tmp\" \"$RECORD\"\n",
                                           0755));
        // The quoted value holds a space, so these parameters must split into five arguments, the
        // last being mods/my pam without its quotes.
        writeConfig("+exec config.cfg +set fs_game \"mods/my pam\"");
        ts::ServerConfig config;
        config.hostname = "Join me";
        game = &farm.addServer(config);
        farm.start();
    }

    // Replaces the whole config.cfg. Only version 118 gets a program path, and the failure case
    // for protocol 21 depends on that.
    void writeConfig(const std::string& params)
    {
        ASSERT_TRUE(files::writeAtomically(
            data / "config.cfg", "[CodExePath]\n118=" + (gameFolder / "CoD2MP_s.exe").string() +
                                     "\n[Start]\nparam=" + params + "\nwine=" + (dir / "runner.sh").string() + "\n"));
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(game->port()); }

    // Waits up to 500 times 10 ms, five seconds, because the runner may still be writing when the
    // command has returned. The script writes to a .tmp name and renames it, so once the record
    // exists it is complete. If it never appears the result is empty.
    Words recorded()
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            ::usleep(10'000);
        const std::string text = files::readAll(record).value_or("");
        Words lines;
        // Cuts at each newline and keeps empty lines: "a\n\nb\n" gives "a", "" and "b". An empty
        // password argument shows up only because of this. Text after the last newline would be
        // dropped.
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
};

// Follows one join through everything it leaves: the runner's record, the JSON on stdout, the join
// log and the histories. A second join then depends on the name history of the first.
TEST_F(CliJoinTest, StartsTheRunnerWithTheGameArgumentsInTheGameFolder)
{
    // The newline that ends the file is not part of the password; the runner must get exactly
    // "join pw".
    ASSERT_TRUE(files::writeAtomically(dir / "pw.txt", "join pw\n"));
    // No --protocol here, so the version has to come from the server. The two spaces before the
    // name are deliberate: the game and the log keep them, the name history does not.
    const auto run = runCli({"--data-dir", data.string(), "join", address(), "--name", "  ^1Red Fox", "--password-file",
                             (dir / "pw.txt").string()},
                            env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The folder it ran in, then its arguments.
    const Words expected{gameFolder.string(),
                         (gameFolder / "CoD2MP_s.exe").string(),
                         "+connect",
                         address(),
                         "+password",
                         "join pw",
                         "+name",
                         "  ^1Red Fox",
                         "+exec",
                         "config.cfg",
                         "+set",
                         "fs_game",
                         "mods/my pam"};
    EXPECT_EQ(recorded(), expected) << "protocol 118 came from the status query";

    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["cwd"], gameFolder.string());
    // Element 0 is the runner here and the folder in the record, so both lists have 13 entries and
    // index 5 is the password in each.
    Words shown = json["argv"].get<Words>();
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown[0], (dir / "runner.sh").string());
    EXPECT_EQ(shown[5], "********");
    EXPECT_EQ(run.out.find("join pw"), std::string::npos);
    EXPECT_EQ(run.err.find("join pw"), std::string::npos);

    // regex_match has to cover the whole file, so this also proves there is exactly one entry,
    // ended by CRLF and without the password. The three spaces after "Name:" are one separator and
    // the two that lead the name.
    const std::string log = files::readAll(data / "JoinLOG.txt").value_or("");
    EXPECT_TRUE(std::regex_match(
        log, std::regex(R"(\d\d\.\d\d \d\d:\d\d:\d\d Protocol: 118 Server: 127\.0\.0\.1:\d+ )"
                        R"(Name:   \^1Red Fox Params: \+exec config\.cfg \+set fs_game "mods/my pam"\r\n)")))
        << log;
    EXPECT_EQ(files::readAll(data / "names.txt").value_or(""), "^1Red Fox\r\n");
    // Only the readable password is ruled out here; a missing file would pass as well.
    EXPECT_EQ(files::readAll(data / "passes.txt").value_or("").find("join pw"), std::string::npos);

    // The next join without --name takes the last name of the history.
    std::filesystem::remove(record);
    // The old record had to go first, or recorded() would find it at once and return the first
    // join's arguments.
    const auto again = runCli({"--data-dir", data.string(), "join", address(), "--protocol", "118"}, env);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Words second = recorded();
    // Guards the indexes 5 and 7 read below.
    ASSERT_GE(second.size(), 8u);
    EXPECT_EQ(second[5], "") << "no password file: an empty password";
    EXPECT_EQ(second[7], "^1Red Fox");
}

// Each failure must give its exit code, a message on stderr and an empty stdout, and must not
// start the runner.
TEST_F(CliJoinTest, FailuresEndWithExitOneAndAMessage)
{
    struct Case
    {
        const char* what;
        Words args;
        const char* message;
        // Failures end with 1 unless a case says otherwise; the quote in the name is a usage error
        // and ends with 2.
        int exitCode = 1;
    };
    const Case cases[] = {
        {"no program for the version",
         {"--protocol", "21"},
         "F\xC3\xBCr COD1:UO(21) 1.41 ist kein Spielprogramm festgelegt; den Pfad eintragen in den Einstellungen"},
        {"unknown protocol", {"--protocol", "4"}, "Protokoll 4 ist keine Spielversion, die Korvix2 starten kann"},
        {"a quote in the name", {"--protocol", "118", "--name", "a\" +set x"}, "Anf\xC3\xBChrungszeichen", 2},
        {"silent server",
         {"--timeout", "100", "--attempts", "1"},
         "does not answer; give its protocol with --protocol"},
    };
    // Silent for all cases: those with --protocol must fail for their own reason without needing
    // an answer. Only the last has to ask, and gives up after one attempt of 100 ms.
    game->setSilent(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Words args{"--data-dir", data.string(), "join", address()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runCli(args, env);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(record));

    // A runner that is not there.
    ASSERT_TRUE(
        files::writeAtomically(data / "config.cfg", "[CodExePath]\n118=" + (gameFolder / "CoD2MP_s.exe").string() +
                                                        "\n[Start]\nwine=" + (dir / "no-wine").string() + "\n"));
    const auto run = runCli({"--data-dir", data.string(), "join", address(), "--protocol", "118"}, env);
    EXPECT_EQ(run.exitCode, 1);
    // The message joins the configured path with the system's reason, so the user sees which file
    // is missing.
    EXPECT_NE(run.err.find("no-wine: No such file or directory"), std::string::npos) << run.err;
    // A join that started nothing leaves nothing behind.
    for (const char* file : {"JoinLOG.txt", "names.txt", "passes.txt"})
        EXPECT_FALSE(std::filesystem::exists(data / file)) << file;

    // In the language the window was set to, naming the setting as that window calls it.
    ASSERT_TRUE(files::writeAtomically(data / "English.ml", "languageprefix|en\n"));
    // Leaves out [CodExePath], so the join already fails at the missing game program and the
    // runner is not reached.
    ASSERT_TRUE(files::writeAtomically(data / "config.cfg",
                                       "[LNG]\nindex=0\n[Start]\nwine=" + (dir / "no-wine").string() + "\n"));
    const auto english = runCli({"--data-dir", data.string(), "join", address(), "--protocol", "118"}, env);
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_NE(english.err.find("no game program is set for COD2(118) 1.3; set its path in Korvix2's settings, "
                               "\"Paths to the Call of Duty versions for joining servers\""),
              std::string::npos)
        << english.err;
    // With the program path back, the join gets as far as the missing runner, and the message
    // names the other setting.
    ASSERT_TRUE(files::writeAtomically(data / "config.cfg",
                                       "[LNG]\nindex=0\n[CodExePath]\n118=" + (gameFolder / "CoD2MP_s.exe").string() +
                                           "\n[Start]\nwine=" + (dir / "no-wine").string() + "\n"));
    const auto runner = runCli({"--data-dir", data.string(), "join", address(), "--protocol", "118"}, env);
    EXPECT_NE(runner.err.find("the game could not be started: "), std::string::npos) << runner.err;
    EXPECT_NE(runner.err.find("\"Start with\""), std::string::npos) << runner.err;
    EXPECT_FALSE(std::filesystem::exists(data / "JoinLOG.txt"));
}

} // namespace
