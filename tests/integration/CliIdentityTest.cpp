/*
 * Runs the command line program as a separate call per step and judges it by exit code, JSON on
 * its output and text on its error stream. Each test works in its own temporary folder, passed as
 * --data-dir. GuidDatabase is used directly to prepare guids.dat or to read back what a command
 * saved, so the program's own output is not the only witness. In the cases here exit code 0 means
 * success, 1 a valid query without a result, 2 wrong arguments and 3 a file that could not be read
 * or written.
 */
#include "CliRunner.h"
#include "TestSupport.h"

#include "identity/GuidDatabase.h"
#include "storage/AtomicFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace korvix;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

class CliIdentityTest : public ::testing::Test
{
protected:
    // Has to stay the first member: the initializers of dataDir and env use it, and members are
    // initialized in order of declaration.
    TempDir dir;
    // Only a path at this point. Tests that put something into the folder themselves create it
    // first.
    std::string dataDir = (dir / "data").string();
    // Shipped data comes from the source tree, as for any program run from the build folder.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_SHARE_DIR=") + KORVIX2_SOURCE_DATA_DIR};
};

TEST_F(CliIdentityTest, CountryOfWellKnownAddresses)
{
    struct Case
    {
        const char* ip;
        const char* code;
        int exit;
    };
    // The last entry is a private address: it is valid but belongs to no country, so it gives ZZ
    // and exit code 1.
    const Case cases[] = {
        {"8.8.8.8", "US", 0},     {"193.99.144.80", "DE", 0}, {"212.58.244.20", "GB", 0},
        {"133.242.0.3", "JP", 0}, {"200.160.2.3", "BR", 0},   {"192.168.1.20", "ZZ", 1},
    };
    for (const auto& c : cases) {
        const auto run = runCli({"--data-dir", dataDir, "country", c.ip}, env);
        EXPECT_EQ(run.exitCode, c.exit) << c.ip << ": " << run.err;
        // Parsed for exit code 1 as well: an address without a country still gets a full JSON
        // answer, including a name.
        const auto j = nlohmann::json::parse(run.out);
        EXPECT_EQ(j["code"], c.code) << c.ip;
        EXPECT_FALSE(j["name"].get<std::string>().empty());
    }
    // Text that is no address counts as a wrong argument (2), unlike a valid address without a
    // country (1).
    const auto bad = runCli({"--data-dir", dataDir, "country", "not-an-ip"}, env);
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(CliIdentityTest, GuidsListAndLookup)
{
    std::filesystem::create_directories(dataDir);
    GuidDatabase db;
    db.nameForGuid(421337, "^1Red Fox");
    // The database holds names in Windows-1252, where \xFC is "ü". The list below must print it as
    // UTF-8, \xC3\xBC.
    db.nameForGuid(123456, "Gr\xFCn");
    ASSERT_TRUE(db.save(std::filesystem::path(dataDir) / "guids.dat"));

    auto run = runCli({"--data-dir", dataDir, "guids", "list"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    // The list is not in ascending GUID order: 123456 was added second and comes after 421337.
    EXPECT_EQ(list[1]["name"], "Gr\xC3\xBCn");

    run = runCli({"--data-dir", dataDir, "guids", "lookup", "421337"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["name"], "^1Red Fox");

    // An unknown GUID is a query without a result, so exit code 1 and no new record.
    run = runCli({"--data-dir", dataDir, "guids", "lookup", "999999"}, env);
    EXPECT_EQ(run.exitCode, 1);
    run = runCli({"--data-dir", dataDir, "guids", "list"}, env);
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), 2u) << "a lookup never records anything";
}

TEST_F(CliIdentityTest, GuidsImportThenExport)
{
    const std::string exchange = (dir / "in.gid").string();
    // Three of the four lines count: 1234567 is cut to 123456, the five-digit line is dropped, and
    // the 0x0E byte separates number and name just as a blank does. The last name shows that only
    // the first blank separates.
    ASSERT_TRUE(files::writeAtomically(exchange, "1234567 Seven Digits\r\n"
                                                 "12345 Five Digits\r\n"
                                                 "222222\x0Eshifted out name\r\n"
                                                 "654321 Gr\xFCn with blank\r\n"));
    auto run = runCli({"--data-dir", dataDir, "guids", "import", exchange}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json({{"records", 3}, {"imported", 3}}));

    GuidDatabase saved;
    ASSERT_TRUE(saved.load(std::filesystem::path(dataDir) / "guids.dat").ok());
    ASSERT_EQ(saved.count(), 3u);
    EXPECT_EQ(saved.records()[0].guid, 123456) << "seven digits keep the first six";
    EXPECT_EQ(saved.records()[0].name, "Seven Digits");

    const std::string exported = (dir / "out.gid").string();
    run = runCli({"--data-dir", dataDir, "guids", "export", exported}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json({{"records", 3}}));
    // The command line's side is UTF-8; the Windows-1252 file of the window was read all the same.
    const std::string text = "123456 Seven Digits\r\n222222 shifted out name\r\n654321 Gr\xC3\xBCn with blank\r\n";
    // The 0x0E separator has become a blank and the dropped line is absent.
    EXPECT_EQ(files::readAll(exported), text);

    // Importing its own export changes nothing.
    run = runCli({"--data-dir", dataDir, "guids", "import", exported}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // "imported" counts the accepted lines, not new records: all three GUIDs were there before.
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json({{"records", 3}, {"imported", 3}}));
    run = runCli({"--data-dir", dataDir, "guids", "export", exported}, env);
    // Equal bytes also show that the import recognized UTF-8. Read as Windows-1252, the two bytes
    // of "ü" would have come back as two characters.
    EXPECT_EQ(files::readAll(exported), text);

    // Exported to the program's own output the text is printed, before the summary; nothing in /dev is
    // replaced. Exported through a symlink, the link stays.
    run = runCli({"--data-dir", dataDir, "guids", "export", "/dev/stdout"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(run.out.starts_with(text)) << run.out;
    // The summary starts right after the exported text, so cutting off text.size() bytes leaves
    // pure JSON.
    EXPECT_EQ(nlohmann::json::parse(run.out.substr(text.size())), nlohmann::json({{"records", 3}}));
    // The relative target is resolved from the link's own folder, so it names the out.gid exported
    // above.
    std::filesystem::create_symlink("out.gid", dir / "link.gid");
    run = runCli({"--data-dir", dataDir, "guids", "export", (dir / "link.gid").string()}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.gid"));
    EXPECT_EQ(files::readAll(dir / "link.gid"), text);
}

TEST_F(CliIdentityTest, GuidsImportAndExportFailures)
{
    std::filesystem::create_directories(dataDir);
    const std::string exchange = (dir / "in.gid").string();
    ASSERT_TRUE(files::writeAtomically(exchange, "123456 Name\r\n"));
    struct Case
    {
        const char* why;
        std::vector<std::string> args;
        int exit;
    };
    // The first two cases fail on the file system (3), the last two on the number of arguments
    // (2).
    const Case cases[] = {
        {"missing import file", {"guids", "import", (dir / "none.gid").string()}, 3},
        {"export into a missing folder", {"guids", "export", (dir / "no" / "out.gid").string()}, 3},
        {"no file named", {"guids", "import"}, 2},
        {"two files named", {"guids", "export", "a.gid", "b.gid"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--data-dir", dataDir};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runCli(args, env);
        EXPECT_EQ(run.exitCode, c.exit) << c.why;
        EXPECT_TRUE(run.out.empty()) << c.why;
        EXPECT_FALSE(run.err.empty()) << c.why;
        // The cases share one data folder, so a guids.dat left by any of them would show here.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir) / "guids.dat")) << c.why;
    }

    // A guids.dat that cannot be read is left as it is.
    std::filesystem::create_directories(std::filesystem::path(dataDir) / "guids.dat");
    // A directory now stands where guids.dat belongs, so loading fails for both commands. The same
    // file is the source for import and the target for export, which is why its content is checked
    // after the loop.
    for (const char* command : {"import", "export"}) {
        const auto run = runCli({"--data-dir", dataDir, "guids", command, exchange}, env);
        EXPECT_EQ(run.exitCode, 3) << command;
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dataDir) / "guids.dat")) << command;
    }
    EXPECT_EQ(files::readAll(exchange), std::string("123456 Name\r\n")) << "export wrote nothing";
}

} // namespace
