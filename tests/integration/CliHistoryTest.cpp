// korvix2-cli history: profiles as JSON, deletion by GUID or id, a server's samples, beside a store
// that another connection (the running program's writer) keeps open.
#include "CliRunner.h"
#include "TestSupport.h"

#include "history/SqliteHistory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace korvix;
using namespace korvix::history;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

namespace fs = std::filesystem;

const std::string kServer = "127.0.0.1:28960";

Seconds now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class CliHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dataDir);
        auto opened = openSqliteHistory(fs::path(dataDir) / std::string(kHistoryFileName));
        ASSERT_TRUE(opened.ok()) << opened.error();
        writer = std::move(opened).value();
        const Seconds t = 1'800'000'000; // 2027-01-15T08:00:00Z
        ASSERT_TRUE(
            writer
                ->recordPlayers({{t, kServer, {{"1234567", "^1Old\xE4Name", "81.2.69.160", "DE", "dsl.example.net"}}},
                                 {t + 120, kServer, {{"1234567", "NewName", "81.2.69.160", "DE", ""}}},
                                 {t + 180, kServer, {{"", "Keyless", "10.0.0.5", "", ""}}}})
                .ok());
        ASSERT_TRUE(writer
                        ->recordActions({{"2027-01-15T09:01:00+01:00",
                                          kServer,
                                          "Srv",
                                          "NewName",
                                          "1234567",
                                          {"tell 3 ^9Kor^4vix: ^1bye", "sleep6000", "clientkick 3"}}})
                        .ok());
        ASSERT_TRUE(writer
                        ->recordSamples({{now() - 3600, kServer, 5, 20, 48, "mp_toujane", "sd"},
                                         {now() - 2 * 86400, kServer, 9, 20, 50, "mp_harbor", "tdm"}})
                        .ok());
    }

    korvix::test::CliRun history(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", dataDir, "history"});
        return runCli(args, env);
    }

    TempDir dir;
    std::string dataDir = (dir / "data").string();
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string()};
    std::unique_ptr<PlayerHistory> writer;
};

TEST_F(CliHistoryTest, QueryGivesWholeProfilesInUtf8WithIsoTimes)
{
    const auto run = history({"oldäname"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto out = nlohmann::json::parse(run.out);
    ASSERT_EQ(out.size(), 1u);
    const auto& p = out[0];
    EXPECT_EQ(p["guid"], 1234567);
    EXPECT_EQ(p["name"], "NewName");
    EXPECT_EQ(p["lastseen"], "2027-01-15T08:02:00Z");
    ASSERT_EQ(p["names"].size(), 2u);
    EXPECT_EQ(p["names"][1]["name"], "^1Old\xC3\xA4Name");
    EXPECT_EQ(p["names"][1]["firstseen"], "2027-01-15T08:00:00Z");
    ASSERT_EQ(p["addresses"].size(), 1u);
    EXPECT_EQ(p["addresses"][0]["ip"], "81.2.69.160");
    EXPECT_EQ(p["addresses"][0]["country"], "DE");
    EXPECT_EQ(p["addresses"][0]["provider"], "example.net");
    ASSERT_EQ(p["sessions"].size(), 1u);
    EXPECT_EQ(p["sessions"][0]["server"], kServer);
    EXPECT_EQ(p["sessions"][0]["start"], "2027-01-15T08:00:00Z");
    EXPECT_EQ(p["sessions"][0]["end"], "2027-01-15T08:02:00Z");
    EXPECT_EQ(p["sessions"][0]["open"], false);
    ASSERT_EQ(p["actions"].size(), 1u);
    EXPECT_EQ(p["actions"][0]["lines"].size(), 3u);
    EXPECT_EQ(p["actions"][0]["lines"][2], "clientkick 3");
}

TEST_F(CliHistoryTest, QueriesThatFindNothingOrCannotBeAsked)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"nobody"}, 1}, {{"192.168."}, 1}, {{"81.2.0.0/16"}, 0},       {{"10.0.0.5"}, 0},
        {{"  "}, 2},     {{}, 2},           {{"x", "--limit", "0"}, 2},
    };
    for (const auto& c : cases) {
        const auto run = history(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode < 2) {
            EXPECT_EQ(nlohmann::json::parse(run.out).size(), c.exitCode == 0 ? 1u : 0u);
        }
    }
    // Without a store there is nothing, and no empty store is left behind.
    const std::string other = (dir / "other").string();
    fs::create_directories(other);
    const auto run = runCli({"--data-dir", other, "history", "x"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(fs::path(other) / std::string(kHistoryFileName)));
}

TEST_F(CliHistoryTest, DeleteByGuidOrIdWhileTheWriterIsOpen)
{
    const auto keyless = nlohmann::json::parse(history({"keyless"}).out);
    ASSERT_EQ(keyless.size(), 1u);
    const std::string keylessId = std::to_string(keyless[0]["id"].get<long long>());

    struct Case
    {
        std::string player;
        int exitCode;
        std::string query; // gone afterwards
    };
    const Case cases[] = {
        {"1234567", 0, "newname"},
        {"1234567", 1, ""},
        {keylessId, 0, "keyless"},
        {"abc", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        const auto run = history({"delete", c.player});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (!c.query.empty()) {
            EXPECT_EQ(history({c.query}).exitCode, 1);
        }
    }
    // The writer goes on after the deletions.
    EXPECT_TRUE(
        writer->recordPlayers({{1'800'000'600, kServer, {{"1234567", "NewName", "81.2.69.160", "DE", ""}}}}).ok());
    EXPECT_EQ(history({"1234567"}).exitCode, 0);
}

TEST_F(CliHistoryTest, GraphGivesTheSamplesSinceAPeriod)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> maps;
    };
    const Case cases[] = {
        {{"graph", kServer}, 0, {"mp_toujane"}},
        {{"graph", kServer, "--since", "3d"}, 0, {"mp_harbor", "mp_toujane"}},
        {{"graph", kServer, "--since", "30m"}, 1, {}},
        {{"graph", "127.0.0.1:28961"}, 1, {}},
        {{"graph", kServer, "--since", "24"}, 2, {}},
        {{"graph", kServer, "--since", "-1h"}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto run = history(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 2)
            continue;
        std::vector<std::string> maps;
        for (const auto& s : nlohmann::json::parse(run.out))
            maps.push_back(s["map"]);
        EXPECT_EQ(maps, c.maps);
        if (c.exitCode == 0) {
            const auto first = nlohmann::json::parse(run.out)[0];
            for (const char* field : {"time", "players", "maxclients", "ping", "map", "gametype"})
                EXPECT_TRUE(first.contains(field)) << field;
        }
    }
}

} // namespace
