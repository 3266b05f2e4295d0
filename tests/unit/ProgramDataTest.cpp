#include "core/ProgramData.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

class ProgramDataTest : public ::testing::Test
{
protected:
    TempDir dir;
    DataFolder folder{dir / "data", dir / "share"};

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "share" / "flags");
        ASSERT_TRUE(files::writeAtomically(dir / "share" / "weapons.txt", "scr_allow_m1carbine\r\nscr_allow_mp44\r\n"));
        ASSERT_TRUE(files::writeAtomically(dir / "share" / "flags" / "de.bmp", "BM"));
        ASSERT_TRUE(files::writeAtomically(dir / "share" / "ipranges.dat",
                                           IpRanges::encode({{0, 0xFFFFFF, "ZZ", "Unknown"}})));
    }

    void writeServers(int n)
    {
        Tservers list;
        for (int i = 0; i < n; ++i) {
            auto s = std::make_shared<Tserver>();
            s->Pip = "10.0.0." + std::to_string(i);
            list.append(s);
        }
        ASSERT_TRUE(list.SaveServers(dir / "data" / "servers.cfg").ok);
    }
};

TEST_F(ProgramDataTest, LoadsEveryFileAndMissingOnesLeaveTablesEmpty)
{
    writeServers(2);
    ProgramData data(folder);
    const auto report = data.load();
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(data.servers.count(), 2u);
    EXPECT_EQ(data.weapons, (std::vector<std::string>{"scr_allow_m1carbine", "scr_allow_mp44"}));
    EXPECT_EQ(data.flags.size(), 1u);
    EXPECT_EQ(data.ranges.size(), 1u);
    EXPECT_TRUE(data.pamModes.empty()) << "no pam_modes.txt: an empty list and nothing else changes";
    EXPECT_TRUE(data.masterservers.empty());
    EXPECT_EQ(data.guids.count(), 0u);
}

TEST_F(ProgramDataTest, DamagedServerListStartsWithWhatWasReadAndSaysSoOnce)
{
    writeServers(3);
    std::string raw = *files::readAll(dir / "data" / "servers.cfg");
    raw.resize(raw.size() - 10);
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "servers.cfg", raw));
    ProgramData data(folder);
    const auto report = data.load();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(report.messages[0].find("servers.cfg.damaged"), std::string::npos) << report.messages[0];
    EXPECT_EQ(data.servers.count(), 2u);
    EXPECT_EQ(data.weapons.size(), 2u) << "the rest of the start goes on";
    EXPECT_TRUE(data.saveAtExit().ok());
    EXPECT_EQ(files::readAll(dir / "data" / "servers.cfg.damaged"), raw);
}

TEST_F(ProgramDataTest, AutosaveWritesChangesAfterTheDelay)
{
    writeServers(1);
    ProgramData data(folder);
    data.load();
    const auto t0 = std::chrono::steady_clock::now();
    const auto delay = std::chrono::minutes(2);
    EXPECT_TRUE(data.autosaveIfDue(t0, delay).ok());
    const auto before = *files::readAll(dir / "data" / "servers.cfg");

    auto added = std::make_shared<Tserver>();
    added->Pip = "192.0.2.1";
    data.servers.append(added);
    data.guids.GetNameFromGuid(123456, "Someone");
    data.autosaveIfDue(t0 + std::chrono::seconds(1), delay);
    EXPECT_EQ(*files::readAll(dir / "data" / "servers.cfg"), before) << "not yet";
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "guids.dat"));

    EXPECT_TRUE(data.autosaveIfDue(t0 + std::chrono::seconds(1) + delay, delay).ok());
    Tservers reloaded;
    ASSERT_TRUE(reloaded.LoadServers(dir / "data" / "servers.cfg").ok);
    EXPECT_EQ(reloaded.count(), 2u);
    Tguids guids;
    guids.LoadGuids(dir / "data" / "guids.dat");
    EXPECT_EQ(guids.count(), 1u);

    // A name the servers report is a change too.
    {
        std::lock_guard guard(added->lock);
        added->P_name = "Reported name";
    }
    const auto t1 = t0 + std::chrono::minutes(10);
    data.autosaveIfDue(t1, delay);
    data.autosaveIfDue(t1 + delay, delay);
    ASSERT_TRUE(reloaded.LoadServers(dir / "data" / "servers.cfg").ok);
    EXPECT_EQ(reloaded.at(1)->P_name, "Reported name");
}

TEST_F(ProgramDataTest, ExitSavesEachFileEvenWhenTheOtherFails)
{
    ProgramData data(folder);
    data.load();
    data.guids.GetNameFromGuid(654321, "Kept");
    // A folder where servers.cfg should be makes its save fail.
    std::filesystem::create_directories(dir / "data" / "servers.cfg" / "x");
    const auto report = data.saveAtExit();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(report.messages[0].find("servers.cfg"), std::string::npos);
    Tguids guids;
    guids.LoadGuids(dir / "data" / "guids.dat");
    EXPECT_EQ(guids.count(), 1u);
}

} // namespace
