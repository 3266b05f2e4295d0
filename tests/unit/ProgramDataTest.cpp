/*
 * Runs ProgramData against real files in a temporary folder and checks what load, autosaveIfDue
 * and saveAtExit leave on disk and report. The fixture lays down one flag and one IP range file;
 * tests that need a server list write it before load. Time is passed into autosaveIfDue, so
 * minutes of delay are added to a time point instead of waited for. A report that is ok carries no
 * messages, and several tests count the messages over a run of calls to see that one fault is told
 * once.
 */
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
    // Must stay below dir: members are initialised in the order of their declaration, and both
    // paths are built from dir.
    DataFolder folder{dir / "data", dir / "share"};

    // Leaves the data folder itself empty, so a test that writes no servers.cfg or guids.dat
    // starts with those files missing.
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "share" / "flags");
        ASSERT_TRUE(files::writeAtomically(dir / "share" / "flags" / "de.bmp", "BM"));
        ASSERT_TRUE(
            files::writeAtomically(dir / "share" / "ipranges.dat", IpRanges::encode({{0, 0xFFFFFF, "ZZ", "Unknown"}})));
    }

    void writeServers(int n)
    {
        ServerList list;
        for (int i = 0; i < n; ++i) {
            ServerSettings settings;
            settings.ip = "10.0.0." + std::to_string(i);
            list.append(std::make_shared<Server>(std::move(settings)));
        }
        ASSERT_TRUE(list.save(dir / "data" / "servers.cfg").ok);
    }
};

TEST_F(ProgramDataTest, LoadsEveryFileAndMissingOnesLeaveTablesEmpty)
{
    writeServers(2);
    ProgramData data(folder);
    const auto report = data.load();
    // No guids.dat was written, and the report is still ok: a missing file is an empty table, not
    // a fault.
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(data.servers.count(), 2u);
    EXPECT_EQ(data.flags.size(), 1u);
    EXPECT_EQ(data.ranges.size(), 1u);
    EXPECT_EQ(data.guids.count(), 0u);
}

TEST_F(ProgramDataTest, DamagedServerListStartsWithWhatWasReadAndSaysSoOnce)
{
    writeServers(3);
    std::string raw = *files::readAll(dir / "data" / "servers.cfg");
    // Ten bytes off the end spoil the last of the three entries, so two servers remain to be read.
    raw.resize(raw.size() - 10);
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "servers.cfg", raw));
    ProgramData data(folder);
    const auto report = data.load();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(report.messages[0].find("servers.cfg.damaged"), std::string::npos) << report.messages[0];
    EXPECT_EQ(data.servers.count(), 2u);
    EXPECT_EQ(data.ranges.size(), 1u) << "the rest of the start goes on";
    EXPECT_TRUE(data.saveAtExit().ok());
    // The damaged copy must still hold the cut bytes after the exit save, which writes the two
    // surviving servers to servers.cfg.
    EXPECT_EQ(files::readAll(dir / "data" / "servers.cfg.damaged"), raw);
}

TEST_F(ProgramDataTest, AutosaveWritesChangesAfterTheDelay)
{
    writeServers(1);
    ProgramData data(folder);
    data.load();
    const auto t0 = std::chrono::steady_clock::now();
    const auto delay = std::chrono::minutes(2);
    // Nothing has changed since load. The file is read after this call, so the comparison below
    // sees only what later calls write.
    EXPECT_TRUE(data.autosaveIfDue(t0, delay).ok());
    const auto before = *files::readAll(dir / "data" / "servers.cfg");

    auto added = std::make_shared<Server>();
    added->update([](ServerState& st) { st.settings.ip = "192.0.2.1"; });
    data.servers.append(added);
    data.guids.nameForGuid(123456, "Someone");
    // One second is far inside the two minutes. This call meets the change but must leave both
    // files alone; the call one full delay later has to write them.
    data.autosaveIfDue(t0 + std::chrono::seconds(1), delay);
    EXPECT_EQ(*files::readAll(dir / "data" / "servers.cfg"), before) << "not yet";
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "guids.dat"));

    EXPECT_TRUE(data.autosaveIfDue(t0 + std::chrono::seconds(1) + delay, delay).ok());
    ServerList reloaded;
    ASSERT_TRUE(reloaded.load(dir / "data" / "servers.cfg").ok());
    EXPECT_EQ(reloaded.count(), 2u);
    GuidDatabase guids;
    guids.load(dir / "data" / "guids.dat");
    EXPECT_EQ(guids.count(), 1u);

    // A name the servers report is a change too.
    added->update([](ServerState& st) { st.settings.name = "Reported name"; });
    // Ten minutes lies past the save at t0 + 2 min 1 s. Again it takes two calls one delay apart:
    // the first meets the new name, the second writes it.
    const auto t1 = t0 + std::chrono::minutes(10);
    data.autosaveIfDue(t1, delay);
    data.autosaveIfDue(t1 + delay, delay);
    ASSERT_TRUE(reloaded.load(dir / "data" / "servers.cfg").ok());
    EXPECT_EQ(reloaded.at(1)->settings().name, "Reported name");
}

TEST_F(ProgramDataTest, ExitSavesEachFileEvenWhenTheOtherFails)
{
    ProgramData data(folder);
    data.load();
    data.guids.nameForGuid(654321, "Kept");
    // A folder where servers.cfg should be makes its save fail.
    std::filesystem::create_directories(dir / "data" / "servers.cfg" / "x");
    const auto report = data.saveAtExit();
    // One message, for servers.cfg alone; the name kept in guids.dat below shows that the failed
    // save did not stop the other.
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(report.messages[0].find("servers.cfg"), std::string::npos);
    GuidDatabase guids;
    guids.load(dir / "data" / "guids.dat");
    EXPECT_EQ(guids.count(), 1u);
}

TEST_F(ProgramDataTest, UnreadableGuidDatabaseIsNeverSavedOverAndToldOnce)
{
    // File permissions do not hold back a privileged user, so the body runs without privileges. It
    // uses no test macros and returns its findings as text, where an empty string means that all
    // went well.
    const std::string failure = test::runWithoutPrivileges([] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvix2-guids-XXXXXX").string();
        // mkdtemp writes the final name into tmpl in place, which is why tmpl is a mutable string.
        const std::filesystem::path root = ::mkdtemp(tmpl.data());
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        std::filesystem::create_directories(root / "data");
        const auto file = root / "data" / "guids.dat";
        GuidDatabase original;
        original.nameForGuid(123456, "First");
        original.nameForGuid(234567, "Second");
        if (!original.save(file))
            return std::string("fixture not written");
        const std::string bytes = original.encode();
        // The file loses its rights but the folder stays writable, so replacing the file would
        // still be possible and would show up in the comparison of bytes.
        std::filesystem::permissions(file, std::filesystem::perms::none);

        std::string problems;
        ProgramData data(DataFolder(root / "data", root / "share"));
        const auto loaded = data.load();
        if (loaded.messages.size() != 1 || loaded.messages[0].find("guids.dat") == std::string::npos)
            problems += "the start does not say that guids.dat cannot be read; ";
        // Gives the database a change, so that the saves below have a reason to write.
        data.guids.nameForGuid(345678, "Third");
        const auto t0 = std::chrono::steady_clock::now();
        // Adds up the messages of two autosaves and the exit save. The sum must be 0, because load
        // has already told the fault.
        auto told = data.autosaveIfDue(t0).messages.size();
        told += data.autosaveIfDue(t0 + std::chrono::minutes(3)).messages.size();
        told += data.saveAtExit().messages.size();
        if (told != 0)
            problems += "the failed saves were told again; ";
        // Reading the file back for the comparison needs the rights again.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (files::readAll(file) != bytes)
            problems += "guids.dat was overwritten; ";
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        return problems;
    });
    EXPECT_EQ(failure, "");
}

TEST_F(ProgramDataTest, MissingSecretKeyIsToldOnceWithWhatToDo)
{
    writeServers(1);
    ProgramData data(folder);
    data.load();
    // The password is what makes the save need the key; the list as loaded holds none.
    data.servers.at(0)->setRconPassword("secret-pw");
    // A file where the key's folder should be: the key can neither be read nor made.
    ASSERT_TRUE(files::writeAtomically(dir / "blocked", "x"));
    ::setenv("XDG_CONFIG_HOME", (dir / "blocked").c_str(), 1);
    const auto before = files::readAll(dir / "data" / "servers.cfg");

    const auto t0 = std::chrono::steady_clock::now();
    data.autosaveIfDue(t0);
    // The call at t0 meets the change, and three minutes later the save falls due and fails.
    const auto first = data.autosaveIfDue(t0 + std::chrono::minutes(3));
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_NE(first.messages[0].find((dir / "blocked").string()), std::string::npos) << first.messages[0];
    EXPECT_NE(first.messages[0].find("writable"), std::string::npos) << first.messages[0];
    EXPECT_EQ(first.messages[0].find("secret-pw"), std::string::npos);
    EXPECT_TRUE(data.autosaveIfDue(t0 + std::chrono::minutes(6)).messages.empty()) << "told once";
    EXPECT_TRUE(data.saveAtExit().messages.empty()) << "told once";
    EXPECT_EQ(files::readAll(dir / "data" / "servers.cfg"), before) << "nothing written in the clear";

    // Once the key works again the list is saved, and a later fault is told again.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_TRUE(data.saveAtExit().ok());
    data.servers.at(0)->setRconPassword("other-pw");
    ::setenv("XDG_CONFIG_HOME", (dir / "blocked").c_str(), 1);
    // The successful save in between ended the first fault, so the same fault counts as new and
    // gives one message again.
    EXPECT_EQ(data.saveAtExit().messages.size(), 1u);
}

} // namespace
