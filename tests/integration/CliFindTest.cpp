// korvix2-cli find: the players on the data folder's servers right now who match a query, against
// simulated game servers.
#include "CliRunner.h"
#include "TestSupport.h"

#include "core/ServerList.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

constexpr const char* kPassword = "cli-find-pw";

ts::Player player(int slot, std::string name, int guid, std::string ip)
{
    ts::Player p;
    p.slot = slot;
    p.name = std::move(name);
    p.guid = guid;
    p.ip = std::move(ip);
    return p;
}

class CliFindTest : public ::testing::Test
{
protected:
    TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* withRcon = nullptr;
    ts::GameServer* withoutRcon = nullptr;
    ts::GameServer* silent = nullptr;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "KORVIX2_RCON_PASSWORD="};

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "data");
        ts::ServerConfig c;
        c.edition = ts::Edition::Cod2;
        c.rconPassword = kPassword;
        c.hostname = "^1Alpha";
        c.players = {player(2, "^4Rex", 123456, "81.2.69.160"), player(4, "Other", 234567, "198.51.100.4")};
        withRcon = &farm.addServer(c);
        c.hostname = "Beta";
        c.players = {player(1, "T-Rex", 345678, "81.2.70.1"), player(3, "Nobody", 0, "198.51.100.9")};
        withoutRcon = &farm.addServer(c);
        c.hostname = "Gone";
        silent = &farm.addServer(c);
        silent->setSilent(true);
        farm.start();

        // The first with its password saved; the second known without one; the third not answering.
        ServerList list;
        for (auto [server, password] : {std::pair{withRcon, std::string(kPassword)},
                                        std::pair{withoutRcon, std::string()}, std::pair{silent, std::string()}}) {
            ServerSettings settings;
            settings.ip = "127.0.0.1";
            settings.port = server->port();
            settings.name = "saved name";
            settings.rconPassword = password;
            list.append(std::make_shared<Server>(std::move(settings)));
        }
        ASSERT_TRUE(list.save(dir / "data" / "servers.cfg").ok);
    }

    std::string address(const ts::GameServer* server) const { return "127.0.0.1:" + std::to_string(server->port()); }

    CliRun cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
        // The silent server costs its timeout in every run.
        args.insert(args.end(), {"--timeout", "300", "--attempts", "1"});
        CliRun run = runCli(args, env);
        EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
        return run;
    }
};

TEST_F(CliFindTest, QueriesFindCurrentPlayersOnEveryServer)
{
    struct Case
    {
        std::string query;
        std::vector<std::pair<const ts::GameServer*, std::string>> found; // server and name, in list order
    };
    const std::vector<Case> cases = {
        {"rex", {{withRcon, "^4Rex"}, {withoutRcon, "T-Rex"}}},
        {"^7REX", {{withRcon, "^4Rex"}, {withoutRcon, "T-Rex"}}},
        // GUIDs and addresses come from the rcon table: only where a password is saved.
        {"123456", {{withRcon, "^4Rex"}}},
        {"81.2.", {{withRcon, "^4Rex"}}},
        {"81.2.69.160", {{withRcon, "^4Rex"}}},
        {"198.51.100.0/24", {{withRcon, "Other"}}},
    };
    for (const Case& c : cases) {
        const CliRun run = cli({"find", c.query});
        ASSERT_EQ(run.exitCode, 0) << c.query << ": " << run.err;
        const auto out = nlohmann::json::parse(run.out);
        ASSERT_EQ(out.size(), c.found.size()) << c.query << ": " << out.dump();
        for (std::size_t i = 0; i < c.found.size(); ++i) {
            EXPECT_EQ(out[i]["server"], address(c.found[i].first)) << c.query;
            EXPECT_EQ(out[i]["name"], c.found[i].second) << c.query;
        }
    }
}

TEST_F(CliFindTest, FieldsOfAMatch)
{
    const CliRun run = cli({"find", "rex"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto out = nlohmann::json::parse(run.out);
    ASSERT_EQ(out.size(), 2u) << out.dump();
    EXPECT_EQ(out[0], nlohmann::json({{"server", address(withRcon)},
                                      {"servername", "^1Alpha"},
                                      {"name", "^4Rex"},
                                      {"guid", 123456},
                                      {"ip", "81.2.69.160"},
                                      {"slot", 2}}));
    // From the status reply only: no slot, GUID or address to tell.
    EXPECT_EQ(out[1]["servername"], "Beta");
    EXPECT_TRUE(out[1]["slot"].is_null()) << out[1].dump();
    EXPECT_EQ(out[1]["ip"], "");
    EXPECT_TRUE(out[1]["guid"].is_null()) << out[1].dump();
}

TEST_F(CliFindTest, NoMatchAndBadQueries)
{
    const CliRun none = cli({"find", "zebra"});
    EXPECT_EQ(none.exitCode, 1) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out), nlohmann::json::array());
    EXPECT_EQ(cli({"find", "   "}).exitCode, 2);
    EXPECT_EQ(cli({"find"}).exitCode, 2);
}

} // namespace
