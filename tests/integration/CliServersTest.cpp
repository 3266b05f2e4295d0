/*
 * Drives the command line program through runCli and checks its exit code, its output and the
 * servers.cfg it leaves behind. A test either seeds the list with writeList or lets the command
 * create it, then reads the result back through "servers list" or by loading the file with
 * ServerList. Across these tests 0 means success, 1 a well-formed request that could not be met, 2
 * wrong usage and 3 a list or folder that could not be used. The fixture is built anew for each
 * test, so no list or environment entry carries over.
 */
#include "CliRunner.h"
#include "TestSupport.h"

#include "core/ServerList.h"
#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"
#include "storage/FolderOwner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <set>

using namespace korvix;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

class CliServersTest : public ::testing::Test
{
protected:
    // Must stay the first member: dataDir and env are initialised from it, and members are
    // initialised in declaration order.
    TempDir dir;
    // Only a path at this point. The provider test never creates the folder, so there "servers
    // add" has to cope with a missing one.
    std::string dataDir = (dir / "data").string();
    // XDG_CONFIG_HOME has to remain the first entry, because the test that forks hands env[0] to
    // putenv.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string()};

    void writeList(int n)
    {
        std::filesystem::create_directories(dataDir);
        ServerList list;
        for (int i = 0; i < n; ++i) {
            ServerSettings settings;
            settings.ip = "192.0.2." + std::to_string(i + 1);
            settings.port = 28960 + i;
            // One byte, 0xC4, stands for the umlaut here; the escape ends at "r", which is no hex
            // digit.
            settings.name = "^1Red \xC4rger " + std::to_string(i);
            if (i == 0)
                settings.rconPassword = "topsecret-rcon";
            list.append(std::make_shared<Server>(std::move(settings)));
        }
        ASSERT_TRUE(list.save(std::filesystem::path(dataDir) / "servers.cfg").ok);
    }
};

TEST_F(CliServersTest, ListShowsServersWithoutPasswords)
{
    writeList(2);
    const auto run = runCli({"--data-dir", dataDir, "servers", "list"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Searches the raw text before parsing, so a password in any field would be caught.
    EXPECT_EQ(run.out.find("topsecret"), std::string::npos);
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["address"], "192.0.2.1:28960");
    // The single byte C4 comes out as the two bytes C3 84, while the "^1" in front stays as it
    // was.
    EXPECT_EQ(json[0]["name"], "^1Red \xC3\x84rger 0") << "names are converted to UTF-8";
    EXPECT_EQ(json[0]["rcon"], true);
    EXPECT_EQ(json[1]["rcon"], false);
}

TEST_F(CliServersTest, MissingListIsEmpty)
{
    // The folder exists but holds no servers.cfg. That counts as an empty list with exit code 0,
    // unlike a damaged file.
    std::filesystem::create_directories(dataDir);
    const auto run = runCli({"--data-dir", dataDir, "servers", "list"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::array());
}

TEST_F(CliServersTest, DamagedListExitsThreeWithOneLine)
{
    writeList(2);
    const auto cfg = std::filesystem::path(dataDir) / "servers.cfg";
    std::string raw = *files::readAll(cfg);
    raw[0] = 5;
    ASSERT_TRUE(files::writeAtomically(cfg, raw));
    // Both commands meet the same file in turn, so "remove" also shows that "list" left the
    // damaged file in place.
    for (const auto& args :
         {std::vector<std::string>{"servers", "list"}, std::vector<std::string>{"servers", "remove", "0"}}) {
        std::vector<std::string> full = {"--data-dir", dataDir};
        full.insert(full.end(), args.begin(), args.end());
        const auto run = runCli(full, env);
        EXPECT_EQ(run.exitCode, 3) << args[1];
        EXPECT_TRUE(run.out.empty()) << args[1];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("servers.cfg.damaged"), std::string::npos) << run.err;
    }
    EXPECT_EQ(*files::readAll(cfg), raw) << "a damaged list is never changed";
}

TEST_F(CliServersTest, RemoveDeletesOneServerAndSaves)
{
    writeList(3);
    auto run = runCli({"--data-dir", dataDir, "servers", "remove", "1"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = runCli({"--data-dir", dataDir, "servers", "list"}, env);
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[1]["address"], "192.0.2.3:28962");
    EXPECT_EQ(json[0]["rcon"], true) << "the remaining password survives the rewrite";

    // Index 2 was valid before the removal; with two servers left it is the first one past the
    // end.
    run = runCli({"--data-dir", dataDir, "servers", "remove", "2"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no server at index 2"), std::string::npos);
}

TEST_F(CliServersTest, UsageErrorsExitTwo)
{
    // "x" is no number and so a usage error, whereas a number past the end of the list exits with
    // 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"servers"},
        {"servers", "remove"},
        {"servers", "remove", "x"},
        {"nosuchcommand"},
        {"--bogus", "servers", "list"},
    };
    for (const auto& args : cases) {
        const auto run = runCli(args, env);
        // back() must not be called on the empty argument list, hence the substitute text.
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace

namespace {

TEST_F(CliServersTest, AddPutsTheServerFromFreeTextAtTheTop)
{
    writeList(1);
    // Points the program at the same data folder from which the test loads ipranges.dat below, so
    // both look the address up in one table.
    env.push_back(std::string("KORVIX2_SHARE_DIR=") + KORVIX2_SOURCE_DATA_DIR);
    auto run = runCli({"--data-dir", dataDir, "servers", "add", "--no-lookup", "bla43.23.55.100:23445blablubb"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = runCli({"--data-dir", dataDir, "servers", "list"}, env);
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["address"], "43.23.55.100:23445");
    IpRanges ranges;
    ASSERT_TRUE(ranges.load(std::string(KORVIX2_SOURCE_DATA_DIR) + "/ipranges.dat"));
    // The expected code is taken from the table, so new table data does not break the test. The ZZ
    // check keeps the comparison from passing with ZZ on both sides.
    const auto& range = ranges[static_cast<std::size_t>(ranges.GetRangesIndexFromIP("43.23.55.100"))];
    EXPECT_NE(range.countryCode, "ZZ");
    EXPECT_EQ(list[0]["countrycode"], range.countryCode) << "stored as the shipped table has it";
    EXPECT_FALSE(list[0]["country"].get<std::string>().empty());
    EXPECT_EQ(list[0]["rcon"], false);
    EXPECT_EQ(list[1]["address"], "192.0.2.1:28960");

    // A password given in a file stays out of the argument list, which other processes can read.
    // Only its presence is checked afterwards, not its value.
    const std::string pwFile = (dir / "pw").string();
    ASSERT_TRUE(files::writeAtomically(pwFile, "added-secret\n"));
    run = runCli({"--data-dir", dataDir, "servers", "add", "--no-lookup", "--password-file", pwFile, "10.1.2.3:28960"},
                 env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("added-secret"), std::string::npos);
    run = runCli({"--data-dir", dataDir, "servers", "list"}, env);
    EXPECT_EQ(nlohmann::json::parse(run.out)[0]["rcon"], true);

    // The arguments are well formed but the text holds no address, so this is exit code 1 and not
    // 2.
    run = runCli({"--data-dir", dataDir, "servers", "add", "no address"}, env);
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(CliServersTest, AddFillsTheProviderFromTheNameService)
{
    // The C library's resolver answers for the loopback address (/etc/hosts), without any network.
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the call fail when there is no name; without it the numeric address would
    // come back and be taken for the expected provider.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        GTEST_SKIP() << "this machine has no name for 127.0.0.1";
    const std::string expected = host;
    const auto run = runCli({"--data-dir", dataDir, "servers", "add", "127.0.0.1:28960"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["provider"], expected);
    ServerList saved;
    ASSERT_TRUE(saved.load(std::filesystem::path(dataDir) / "servers.cfg").ok());
    ASSERT_EQ(saved.count(), 1u);
    EXPECT_EQ(saved.at(0)->settings().provider, expected) << "saved with the list";
}

TEST_F(CliServersTest, WritersOfOneFolderNeverLoseEachOthersChanges)
{
    writeList(0);
    // Eight adds at once: each holds the folder for its write, so none saves over another's server.
    std::vector<pid_t> runs;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child silences its output and then becomes the program. putenv keeps the pointer
            // it is given, which is fine as env[0] lives until execl replaces the process.
            // _exit(127) is reached only if execl fails; it keeps the child from running on into
            // the parent's half of the test.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::putenv(const_cast<char*>(env[0].c_str()));
            // The ports 27000 to 27007 differ, so each saved server can be traced to one process.
            const std::string address = "192.0.2.200:" + std::to_string(27000 + i);
            ::execl(KORVIX2_CLI, KORVIX2_CLI, "--data-dir", dataDir.c_str(), "servers", "add", address.c_str(),
                    "--no-lookup", nullptr);
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        runs.push_back(pid);
    }
    // Waiting starts only after all eight are running; a wait inside the loop above would run them
    // one after another.
    for (const pid_t pid : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ServerList list;
    ASSERT_TRUE(list.load(std::filesystem::path(dataDir) / "servers.cfg").ok());
    std::set<int> ports;
    for (std::size_t i = 0; i < list.count(); ++i)
        ports.insert(list.at(i)->settings().port);
    // Both numbers are needed: one server lost and another saved twice would still give a count of
    // 8, but only 7 ports.
    EXPECT_EQ(ports.size(), 8u);
    EXPECT_EQ(list.count(), 8u);

    // A program that holds the folder but takes no commands: the command waits for it, then gives up
    // and changes nothing.
    auto holder = FolderLock::tryTake(dataDir);
    // The lock object stays in scope to the end of the test, so the folder is held during the
    // whole command below.
    ASSERT_TRUE(holder && holder->held());
    const auto refused = runCli({"--data-dir", dataDir, "servers", "remove", "0"}, env);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("takes no commands"), std::string::npos) << refused.err;
    ServerList after;
    ASSERT_TRUE(after.load(std::filesystem::path(dataDir) / "servers.cfg").ok());
    EXPECT_EQ(after.count(), 8u);
}

TEST_F(CliServersTest, MaskAndAddr)
{
    struct Case
    {
        std::vector<std::string> args;
        int exit;
        std::string out;
    };
    // A port is required, so the bare address fails with no output. At most five digits are taken
    // for it: 123456 becomes 12345.
    const std::vector<Case> cases = {
        {{"addr", "ds8af33.23.100.25:29384dsid93"}, 0, "33.23.100.25:29384\n"},
        {{"addr", "53.223.12.80"}, 1, ""},
        {{"addr", "server 1.2.3.4:123456"}, 0, "1.2.3.4:12345\n"},
    };
    for (const auto& c : cases) {
        const auto run = runCli(c.args, env);
        EXPECT_EQ(run.exitCode, c.exit) << c.args[1];
        EXPECT_EQ(run.out, c.out) << c.args[1];
    }
    auto run = runCli({"mask", "*@{[1-3:09]}[?\\:]@{[1-5:09]}*", "port 12:3456 end"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["match"], true);
    EXPECT_EQ(j["captures"], nlohmann::json::array({"12", "3456"}));
    // A mask that does not match exits with 1 but still prints its JSON result.
    run = runCli({"mask", "abc", "abd"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(run.out)["match"], false);
}

} // namespace
