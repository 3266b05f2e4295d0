// korvix2-cli against simulated game servers, as a script would run it.
#include "CliRunner.h"
#include "TestSupport.h"

#include "core/ServerList.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

// Compared against output, messages and trace below, so it must not occur in them for another
// reason.
constexpr const char* kPassword = "cli-rcon-pw";

// One CoD2 server with a single known player answers, a second one stays silent. Unlike the player
// tests, cli() adds no --data-dir; the tests that need saved servers pass it themselves. Each test
// runs the command as a separate process and judges its exit code and output.
class CliQueryTest : public ::testing::Test
{
protected:
    TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* cod2 = nullptr;
    ts::GameServer* silent = nullptr;
    std::string address;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_RCON_PASSWORD=") + kPassword};

    void SetUp() override
    {
        ts::ServerConfig c;
        c.edition = ts::Edition::Cod2;
        c.hostname = "^2Gr\xFCn Server"; // Windows-1252 ü
        c.mapname = "mp_carentan";
        c.gametype = "ctf";
        c.rconPassword = kPassword;
        ts::Player p;
        p.name = "^1Red^7Fox";
        p.score = 3;
        p.ping = 48;
        p.guid = 654321;
        c.players = {p};
        cod2 = &farm.addServer(c);
        // The silent server is never asked over rcon here, so it needs no password.
        c.rconPassword.clear();
        silent = &farm.addServer(c);
        silent->setSilent(true);
        farm.start();
        address = "127.0.0.1:" + std::to_string(cod2->port());
    }

    // extraEnv follows the defaults; tests that blank or replace the password rely on the later
    // entry winning.
    korvix::test::CliRun cli(std::vector<std::string> args, std::vector<std::string> extraEnv = {})
    {
        std::vector<std::string> e = env;
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        return runCli(args, e);
    }
};

// Fixes the field names and value types a script depends on: protocol is a number, while the same
// value in vars is text.
TEST_F(CliQueryTest, StatusPrintsTheDocumentedJson)
{
    const auto run = cli({"status", address});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["address"], address);
    EXPECT_EQ(j["online"], true);
    EXPECT_EQ(j["protocol"], 118);
    EXPECT_EQ(j["codversion"], "COD2");
    EXPECT_EQ(j["hostname"], "^2Gr\xC3\xBCn Server");
    EXPECT_EQ(j["mapname"], "mp_carentan");
    EXPECT_EQ(j["gametype"], "ctf");
    EXPECT_EQ(j["pswrd"], false);
    // 999 is the ping reported for a server that is offline, so a lower value means one was
    // measured.
    EXPECT_LT(j["ping"].get<int>(), 999);
    ASSERT_EQ(j["players"].size(), 1u);
    EXPECT_EQ(j["players"][0]["name"], "^1Red^7Fox");
    EXPECT_EQ(j["players"][0]["ping"], 48);
    // vars is a list of name and value pairs; it is searched because the order is not part of what
    // is promised.
    bool sawProtocol = false;
    for (const auto& v : j["vars"])
        sawProtocol |= v[0] == "protocol" && v[1] == "118";
    EXPECT_TRUE(sawProtocol);
}

// Exit code 1 still comes with complete JSON, so a script can parse stdout either way. The limit
// of three seconds leaves room for more than one wait of 300 ms and for starting the process.
TEST_F(CliQueryTest, SilentServerExitsOneWithinTheTimeout)
{
    const auto start = std::chrono::steady_clock::now();
    const auto run = cli({"status", "--timeout", "300", "127.0.0.1:" + std::to_string(silent->port())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["online"], false);
    EXPECT_EQ(j["ping"], 999);
}

TEST_F(CliQueryTest, RconPrintsEveryDatagramInOrder)
{
    // Pieces of 120 bytes spread the reply over several datagrams, and without reordering they
    // arrive in a fixed order.
    cod2->setPrintChunkSize(120);
    cod2->setReorder(false);
    const auto run = cli({"rcon", address, "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 looks only at the start, so this means "begins with the map line".
    EXPECT_EQ(run.out.rfind("map: mp_carentan\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("^1Red^7Fox^7"), std::string::npos);
    EXPECT_EQ(run.out.find("print\n"), std::string::npos) << "headers are removed";
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n");
    EXPECT_EQ(run.out.find(kPassword), std::string::npos);
}

// Neither the rcon password nor a join password sent as a command reaches the trace, whatever
// separates the command from its value.
TEST_F(CliQueryTest, TheTraceHoldsNoPassword)
{
    const std::string trace = (dir / "trace.txt").string();
    // Covers a space and a tab as separator, with and without a leading set, and for two different
    // variables.
    for (const char* command : {"set g_password join-s3cret", "set\tg_password join-s3cret", "g_password\tjoin-s3cret",
                                "rcon_password join-s3cret"}) {
        SCOPED_TRACE(command);
        const auto run = cli({"--trace", trace, "rcon", address, command});
        EXPECT_EQ(run.out.find("join-s3cret"), std::string::npos);
    }
    const auto traced = files::readAll(trace);
    // A missing or empty trace has to fail here, as finding no password in it would prove nothing.
    ASSERT_TRUE(traced) << "the trace was written";
    EXPECT_FALSE(traced->empty());
    EXPECT_EQ(traced->find("join-s3cret"), std::string::npos) << *traced;
    EXPECT_EQ(traced->find(kPassword), std::string::npos) << *traced;
}

// The same variable is read with the password from the environment, from a file and from the saved
// list. With none of them the command must end with 2.
TEST_F(CliQueryTest, PasswordSources)
{
    const std::string pwFile = (dir / "pw").string();
    // Only the first line is the password, without its CRLF; the second line must not become part
    // of it.
    ASSERT_TRUE(files::writeAtomically(pwFile, std::string(kPassword) + "\r\nsecond line\n"));
    std::filesystem::create_directories(dir / "data");
    ServerList list;
    ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = cod2->port();
    settings.rconPassword = kPassword;
    list.append(std::make_shared<Server>(std::move(settings)));
    ASSERT_TRUE(list.save(dir / "data" / "servers.cfg").ok);

    // Emptying the variable makes sure a success comes from the source under test and not from the
    // environment.
    const std::string badEnv = "KORVIX2_RCON_PASSWORD=";
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exit;
    };
    const std::vector<Case> cases = {
        {{"get", address, "mapname"}, {}, 0},
        {{"get", "--password-file", pwFile, address, "mapname"}, {badEnv}, 0},
        {{"--data-dir", (dir / "data").string(), "get", "--saved", address, "mapname"}, {badEnv}, 0},
        {{"get", address, "mapname"}, {badEnv}, 2},
        // A data folder that is not there is a mistyped one, not one without passwords.
        {{"--data-dir", (dir / "nothing").string(), "get", "--saved", address, "mapname"}, {badEnv}, 2},
    };
    for (const auto& c : cases) {
        const auto run = cli(c.args, c.env);
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        if (c.exit == 0) {
            // get prints the bare value and a newline, ready for a script to use.
            EXPECT_EQ(run.out, "mp_carentan\n");
        }
        EXPECT_EQ(run.err.find(kPassword), std::string::npos);
    }
}

// Runs the remaining queries in turn against one server, then the negative answers: an unknown
// variable and a wrong password.
TEST_F(CliQueryTest, PlayersMapsVariablesAndConfigFiles)
{
    auto run = cli({"players", address});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto j = nlohmann::json::parse(run.out);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["name"], "^1Red^7Fox");
    EXPECT_EQ(j[0]["guid"], 654321);
    EXPECT_EQ(j[0]["ping"], 48);

    run = cli({"maps", address});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    j = nlohmann::json::parse(run.out);
    EXPECT_FALSE(j.empty());
    EXPECT_NE(std::find(j.begin(), j.end(), "mp_carentan"), j.end());

    run = cli({"cfgs", address});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    j = nlohmann::json::parse(run.out);
    ASSERT_FALSE(j.empty());
    // Compares the last four characters, so the entry must be a file name with its extension.
    EXPECT_EQ(j[0].get<std::string>().substr(j[0].get<std::string>().size() - 4), ".cfg");

    // Nothing usable comes back for an unknown variable, so the attempts and timeout are kept
    // small to bound the wait.
    run = cli({"get", "--attempts", "2", "--timeout", "200", address, "no_such_var"});
    EXPECT_EQ(run.exitCode, 1);

    run = cli({"players", "--attempts", "1", address}, {"KORVIX2_RCON_PASSWORD=wrong"});
    EXPECT_EQ(run.exitCode, 1);
    // players reports the refusal in its own words, while rcon below passes on the server's text.
    EXPECT_NE(run.err.find("wrong rcon password"), std::string::npos);

    // A refused password is a negative answer, not the command's output.
    run = cli({"rcon", "--attempts", "1", address, "status"}, {"KORVIX2_RCON_PASSWORD=wrong"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("Invalid password."), std::string::npos) << run.err;
    // Possible only for rcon: the message of players itself contains the word "wrong", which is
    // also the password used here.
    EXPECT_EQ(run.err.find("wrong"), std::string::npos) << "the password is never printed";
}

// Missing port, port 0, a port above 65535, missing host and a port that is not a number. Exit
// code 2 sets these apart from a server that does not answer, which gives 1.
TEST_F(CliQueryTest, BadAddressesAreUsageErrors)
{
    for (const std::string bad : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", ":28960", "127.0.0.1:x"}) {
        const auto run = cli({"status", bad});
        EXPECT_EQ(run.exitCode, 2) << bad << ": " << run.err;
    }
}

} // namespace
