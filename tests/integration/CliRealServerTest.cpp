// korvix2-cli against a real server of the same protocol family that nobody here wrote: Debian's
// openarena-server (ioquake3 underneath). Skipped where it is not installed.
#include "CliRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using json = nlohmann::json;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

constexpr const char* kServerProgram = "/usr/games/openarena-server";
constexpr const char* kPassword = "oa-rcon-pw";

// A UDP port nobody holds at the moment it is asked for.
int freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0 from the zero initialisation, so bind lets the kernel pick a free one, and
    // getsockname then reports which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Starts one real server per test in a temporary home, waits until the CLI gets a status from it,
// and ends it in TearDown. The tests then reach it through cli(), which passes the rcon password
// in the environment.
class CliRealServerTest : public ::testing::Test
{
protected:
    TempDir dir;
    // Stays -1 when SetUp skips. TearDown must check for a positive value, because kill(-1) would
    // signal every process this user may signal.
    pid_t server = -1;
    std::string address;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_RCON_PASSWORD=") + kPassword};

    void SetUp() override
    {
        if (::access(kServerProgram, X_OK) != 0)
            GTEST_SKIP() << kServerProgram << " is not installed (Debian package openarena-server)";
        const int port = freeUdpPort();
        address = "127.0.0.1:" + std::to_string(port);
        const std::string home = dir.path().string();
        server = ::fork();
        // The child leaves this branch through execl or _exit, so it never returns into the test
        // runner or flushes output buffers copied from the parent.
        if (server == 0) {
            ::setenv("HOME", home.c_str(), 1);
            if (::chdir(home.c_str()) != 0)
                ::_exit(126);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            const std::string portText = std::to_string(port);
            ::execl(kServerProgram, kServerProgram, "+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set",
                    "net_port", portText.c_str(), "+set", "rconpassword", kPassword, "+set", "sv_hostname",
                    "Real Arena", "+map", "oa_dm1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up when it answers a status query; loading the map takes seconds.
        for (int i = 0; i < 60; ++i) {
            // One attempt of 500 ms per try, so 60 unanswered tries wait for roughly 30 s.
            if (runCli({"status", address, "--timeout", "500", "--attempts", "1"}, env).exitCode == 0)
                return;
        }
        FAIL() << "openarena-server did not answer on " << address;
    }

    void TearDown() override
    {
        // Waiting after the signal reaps the child, so no server process outlives its test.
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }

    CliRun cli(const std::vector<std::string>& args) { return runCli(args, env); }
};

TEST_F(CliRealServerTest, StatusRconAndGetWorkAndPlayersIsRefusedCleanly)
{
    const CliRun status = cli({"status", address});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const json j = json::parse(status.out);
    EXPECT_TRUE(j["codversion"].is_null()) << "no Call of Duty edition: " << j.dump();
    EXPECT_EQ(j["protocol"], 71);
    EXPECT_EQ(j["hostname"], "Real Arena");
    EXPECT_EQ(j["mapname"], "oa_dm1");

    ASSERT_EQ(cli({"rcon", address, "addbot", "angelyss", "1"}).exitCode, 0);
    const CliRun table = cli({"rcon", address, "status"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // rfind with position 0 can match at the very start alone, which makes this a starts-with
    // check.
    EXPECT_EQ(table.out.rfind("map: oa_dm1\n", 0), 0u) << table.out;

    const CliRun get = cli({"get", address, "sv_hostname"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "Real Arena\n");
    EXPECT_EQ(cli({"get", address, "no_such_variable_here"}).exitCode, 1);
    // Calls runCli directly, because cli() would hand over the right password from env.
    const CliRun refused = runCli({"get", address, "sv_hostname"}, {"KORVIX2_RCON_PASSWORD=not-it"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("refused the rcon password"), std::string::npos) << refused.err;

    // This engine's status table is laid out differently, so the command must fail with an empty
    // stdout instead of printing rows read from the wrong columns.
    const CliRun players = cli({"players", address});
    EXPECT_EQ(players.exitCode, 1);
    EXPECT_EQ(players.out, "");
    EXPECT_NE(players.err.find("other columns"), std::string::npos) << players.err;
}

} // namespace
