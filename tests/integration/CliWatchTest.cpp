// korvix2-cli watch: entries added, listed and removed as JSON, beside a store another connection
// (the running program's) keeps open; values that cannot be watched refused.
#include "CliRunner.h"
#include "TestSupport.h"

#include "history/SqliteHistory.h"
#include "history/WatchList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvix;
using namespace korvix::history;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

namespace fs = std::filesystem;

class CliWatchTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(dataDir); }

    korvix::test::CliRun watch(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", dataDir, "watch"});
        return runCli(args, env);
    }
    fs::path storeFile() const { return fs::path(dataDir) / std::string(kHistoryFileName); }

    TempDir dir;
    std::string dataDir = (dir / "data").string();
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string()};
};

TEST_F(CliWatchTest, AddListRemove)
{
    // Nothing listed without a store, and none left behind by looking.
    auto run = watch({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::array());
    EXPECT_FALSE(fs::exists(storeFile()));
    EXPECT_EQ(watch({"remove", "1"}).exitCode, 1);

    struct Case
    {
        std::vector<std::string> args;
        std::string kind;
        std::string value;
        std::string note;
    };
    const Case cases[] = {
        {{"--guid", "1234567", "--note", "wallhack, demo of 3 Jan"}, "guid", "1234567", "wallhack, demo of 3 Jan"},
        {{"--name", "^1Ch\xC3\xA4ter*"}, "name", "^1Ch\xC3\xA4ter*", ""},
        {{"--address", "81.2.0.0/16", "--note", "his provider"}, "address", "81.2.0.0/16", "his provider"},
    };
    std::vector<long long> ids;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run = watch(args);
        SCOPED_TRACE(c.value);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto e = nlohmann::json::parse(run.out);
        EXPECT_EQ(e["kind"], c.kind);
        EXPECT_EQ(e["value"], c.value);
        EXPECT_EQ(e["note"], c.note);
        EXPECT_TRUE(e["addedby"].get<std::string>().starts_with("korvix2-cli"));
        EXPECT_EQ(e["added"].get<std::string>().size(), 20u) << "an ISO time in UTC";
        ids.push_back(e["id"].get<long long>());
    }

    // The running program's connection sees them, and the tool works beside it.
    auto opened = openSqliteHistory(storeFile());
    ASSERT_TRUE(opened.ok());
    auto program = std::move(opened).value();
    ASSERT_EQ(program->watchList()->entries()->size(), 3u);
    EXPECT_EQ((*program->watchList()->entries())[1].value, "^1Ch\xE4ter*") << "kept as game text";

    run = watch({"remove", std::to_string(ids[1])});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(watch({"remove", std::to_string(ids[1])}).exitCode, 1) << "gone already";
    run = watch({"list"});
    ASSERT_EQ(run.exitCode, 0);
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], ids[0]);
    EXPECT_EQ(list[1]["id"], ids[2]);
    for (const char* field : {"id", "kind", "value", "note", "added"})
        EXPECT_TRUE(list[0].contains(field)) << field;
    EXPECT_EQ(program->watchList()->entries()->size(), 2u);
}

TEST_F(CliWatchTest, WhatCannotBeAskedIsAUsageError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"add"},
        {"add", "--name", "**"},
        {"add", "--name", "^1"},
        {"add", "--guid", "12ab"},
        {"add", "--address", "10.0.0"},
        {"add", "--address", "10.0.0.0/40"},
        {"add", "--address", "2001:db8::1"},
        {"add", "--guid", "1", "--name", "x"},
        {"remove", "x"},
        {"remove", "0"},
        {},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        const auto run = watch(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
    }
    EXPECT_FALSE(fs::exists(storeFile())) << "nothing refused leaves a store behind";
}

} // namespace
