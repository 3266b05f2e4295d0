// korvix2-cli against a real server of the same protocol family that nobody here wrote: Debian's
// openarena-server (ioquake3 underneath). Skipped where it is not installed. One server serves every
// test of the suite (it takes seconds to start); each test leaves it as it found it: map oa_dm1, no
// bots on it.
#include "ArenaServerProcess.h"
#include "CliRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

using json = nlohmann::json;
using korvix::test::ArenaServerProcess;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

constexpr const char* kPassword = "oa-rcon-pw";

// Asks `done` again until it holds or `limit` has passed; the server works on its own frames.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class CliRealServerTest : public ::testing::Test
{
protected:
    static std::unique_ptr<TempDir> home;
    static std::unique_ptr<ArenaServerProcess> real;
    static std::string startFailure;

    static void SetUpTestSuite()
    {
        if (!korvix::test::arenaServerInstalled())
            return;
        home = std::make_unique<TempDir>();
        real = std::make_unique<ArenaServerProcess>(home->path(), kPassword, "Real Arena");
        // Up when it answers a status query; loading the map takes seconds.
        for (int i = 0; i < 60; ++i) {
            if (runCli({"status", real->address(), "--timeout", "500", "--attempts", "1"}).exitCode == 0)
                return;
        }
        startFailure = "openarena-server did not answer on " + real->address();
    }

    static void TearDownTestSuite()
    {
        real.reset();
        home.reset();
    }

    TempDir dir;
    std::string address;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_RCON_PASSWORD=") + kPassword};

    void SetUp() override
    {
        if (!real)
            GTEST_SKIP() << korvix::test::kArenaServerProgram << " is not installed (Debian package openarena-server)";
        ASSERT_TRUE(startFailure.empty()) << startFailure;
        address = real->address();
    }

    CliRun cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
        const CliRun run = runCli(args, env);
        EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
        return run;
    }

    json players()
    {
        const CliRun run = cli({"players", address});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? json::parse(run.out) : json::array();
    }

    // Adds a bot and gives the slot the server put it in ("ClientConnect: N" of its reply).
    std::optional<int> addBot(const std::string& name)
    {
        const CliRun run = cli({"rcon", address, "addbot", name, "1"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::smatch m;
        if (!std::regex_search(run.out, m, std::regex(R"(ClientConnect: (\d+))")))
            return std::nullopt;
        return std::stoi(m[1]);
    }

    // Kicks every bot when the test ends, also when it fails, so the next test finds nobody on the server.
    struct BotsKickedAtEnd
    {
        CliRealServerTest& test;
        ~BotsKickedAtEnd() { test.cli({"rcon", test.address, "kick", "allbots"}); }
    };

    std::string mapname()
    {
        const CliRun run = cli({"status", address});
        return run.exitCode == 0 ? json::parse(run.out)["mapname"].get<std::string>() : std::string();
    }
};

std::unique_ptr<TempDir> CliRealServerTest::home;
std::unique_ptr<ArenaServerProcess> CliRealServerTest::real;
std::string CliRealServerTest::startFailure;

TEST_F(CliRealServerTest, StatusNamesTheEditionAndRconAndGetWork)
{
    const CliRun status = cli({"status", address});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const json j = json::parse(status.out);
    EXPECT_EQ(j["edition"], "ioq3") << j.dump();
    EXPECT_EQ(j["game"], "ioquake3 (OpenArena)") << j.dump();
    EXPECT_TRUE(j["codversion"].is_null()) << "no Call of Duty edition: " << j.dump();
    EXPECT_EQ(j["protocol"], 71);
    EXPECT_EQ(j["hostname"], "Real Arena");
    EXPECT_EQ(j["mapname"], "oa_dm1");

    const CliRun table = cli({"rcon", address, "status"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out.rfind("map: oa_dm1\n", 0), 0u) << table.out;

    const CliRun get = cli({"get", address, "sv_hostname"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "Real Arena\n");
    EXPECT_EQ(cli({"get", address, "no_such_variable_here"}).exitCode, 1);
    const CliRun refused = runCli({"get", address, "sv_hostname"}, {"KORVIX2_RCON_PASSWORD=not-it"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("refused the rcon password"), std::string::npos) << refused.err;

    // Its config files are listed as a Call of Duty server's are.
    const CliRun cfgs = cli({"cfgs", address});
    ASSERT_EQ(cfgs.exitCode, 0) << cfgs.err;
    const json files = json::parse(cfgs.out);
    EXPECT_NE(std::find(files.begin(), files.end(), "q3config_server.cfg"), files.end()) << files.dump();
}

// Two bots in their slots; a kick (with the reason told first and the slot's holder checked again by
// name after the pause) takes exactly the one, and a fresh table shows the other where she was.
TEST_F(CliRealServerTest, BotsAreListedInTheirSlotsAndAKickTakesExactlyOne)
{
    const BotsKickedAtEnd cleanup{*this};
    const auto angelyss = addBot("Angelyss");
    const auto gargoyle = addBot("Gargoyle");
    ASSERT_TRUE(angelyss && gargoyle);
    ASSERT_NE(*angelyss, *gargoyle);
    json rows;
    ASSERT_TRUE(eventually([&] { return (rows = players()).size() == 2; })) << rows.dump();
    for (const auto& bot : {std::pair("Angelyss", *angelyss), std::pair("Gargoyle", *gargoyle)}) {
        const std::string name = bot.first;
        const auto row = std::find_if(rows.begin(), rows.end(), [&name](const json& r) { return r["name"] == name; });
        ASSERT_NE(row, rows.end()) << name << ": " << rows.dump();
        EXPECT_EQ((*row)["num"], bot.second) << row->dump();
        EXPECT_EQ((*row)["bot"], true) << row->dump();
        EXPECT_EQ((*row)["address"], "bot") << row->dump();
        for (const char* none : {"guid", "qport", "lastmsg"})
            EXPECT_TRUE((*row)[none].is_null()) << none << ": " << row->dump();
    }

    const CliRun kick = cli({"kick", address, std::to_string(*gargoyle), "--reason", "bye"});
    ASSERT_EQ(kick.exitCode, 0) << kick.err;
    const std::string slot = std::to_string(*gargoyle);
    EXPECT_EQ(json::parse(kick.out)["lines"], json({"tell " + slot + " ^9Kor^4vix: ^1bye", "clientkick " + slot}));
    ASSERT_TRUE(eventually([&] { return (rows = players()).size() == 1; })) << rows.dump();
    EXPECT_EQ(rows[0]["name"], "Angelyss");
    EXPECT_EQ(rows[0]["num"], *angelyss);
    const json actions = json::parse(cli({"actions"}).out);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["player"], "Gargoyle");
}

TEST_F(CliRealServerTest, AMapChangeRunsTheMapAndTheListingHoldsIt)
{
    const CliRun maps = cli({"maps", address});
    ASSERT_EQ(maps.exitCode, 0) << maps.err;
    const json names = json::parse(maps.out);
    for (const char* map : {"oa_dm1", "oa_dm2"})
        EXPECT_NE(std::find(names.begin(), names.end(), map), names.end()) << map << ": " << names.dump();

    const CliRun change = cli({"map", address, "oa_dm2"});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    EXPECT_EQ(json::parse(change.out)["lines"], json({"map oa_dm2"}));
    EXPECT_TRUE(eventually([&] { return mapname() == "oa_dm2"; })) << mapname();

    const CliRun missing = cli({"map", address, "no_such_map"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Can't find map"), std::string::npos) << missing.err;
    EXPECT_EQ(mapname(), "oa_dm2") << "the map stays";

    ASSERT_EQ(cli({"map", address, "oa_dm1"}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return mapname() == "oa_dm1"; })) << mapname();
}

// What the server lacks is refused before a single rcon line reaches it; its console shows what came.
TEST_F(CliRealServerTest, BansAndTheRotationAreRefusedWithNothingSent)
{
    const BotsKickedAtEnd cleanup{*this};
    const auto bot = addBot("Angelyss");
    ASSERT_TRUE(bot);
    const std::string slot = std::to_string(*bot);
    const struct
    {
        std::vector<std::string> args;
        const char* lacking;
    } cases[] = {
        {{"ban", address, slot}, "banclient"},
        {{"tempban", address, slot, "--reason", "cheating"}, "tempbanclient"},
        {{"rotation", address}, "sv_mapRotation"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.err, "korvix2-cli: " + address + " is an ioquake3 server (OpenArena), which has no " + c.lacking +
                               "; nothing was sent\n");
    }
    // A line that is sent now is the next one the console shows after the bot's: none came between.
    const std::string marker = "echo after-the-refusals";
    ASSERT_EQ(cli({"rcon", address, marker}).exitCode, 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        lines = real->rconLines();
        return !lines.empty() && lines.back() == marker;
    })) << (lines.empty() ? "" : lines.back());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "addbot Angelyss 1");
}

} // namespace
