#include "CliRunner.h"
#include "TestSupport.h"

#include "identity/GuidDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvix;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

class CliIdentityTest : public ::testing::Test
{
protected:
    TempDir dir;
    std::string dataDir = (dir / "data").string();
    // Shipped data comes from the source tree, as for any program run from the build folder.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_SHARE_DIR=") + KORVIX2_SOURCE_DATA_DIR};
};

TEST_F(CliIdentityTest, CountryOfWellKnownAddresses)
{
    struct Case { const char* ip; const char* code; int exit; };
    const Case cases[] = {
        {"8.8.8.8", "US", 0},       {"193.99.144.80", "DE", 0}, {"212.58.244.20", "GB", 0},
        {"133.242.0.3", "JP", 0},   {"200.160.2.3", "BR", 0},   {"192.168.1.20", "ZZ", 1},
    };
    for (const auto& c : cases) {
        const auto run = runCli({"--data-dir", dataDir, "country", c.ip}, env);
        EXPECT_EQ(run.exitCode, c.exit) << c.ip << ": " << run.err;
        const auto j = nlohmann::json::parse(run.out);
        EXPECT_EQ(j["code"], c.code) << c.ip;
        EXPECT_FALSE(j["name"].get<std::string>().empty());
    }
    const auto bad = runCli({"--data-dir", dataDir, "country", "not-an-ip"}, env);
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(CliIdentityTest, GuidsListAndLookup)
{
    std::filesystem::create_directories(dataDir);
    GuidDatabase db;
    db.nameForGuid(421337, "^1Red Fox");
    db.nameForGuid(123456, "Gr\xFCn");
    ASSERT_TRUE(db.save(std::filesystem::path(dataDir) / "guids.dat"));

    auto run = runCli({"--data-dir", dataDir, "guids", "list"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["name"], "Gr\xC3\xBCn");

    run = runCli({"--data-dir", dataDir, "guids", "lookup", "421337"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["name"], "^1Red Fox");

    run = runCli({"--data-dir", dataDir, "guids", "lookup", "999999"}, env);
    EXPECT_EQ(run.exitCode, 1);
    run = runCli({"--data-dir", dataDir, "guids", "list"}, env);
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), 2u) << "a lookup never records anything";
}

} // namespace
