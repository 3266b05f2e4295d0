/*
 * Pins the bytes of servers.cfg and what a load makes of intact, damaged and missing files. The
 * file is a four-byte little-endian count followed by one TPF0 record per server, holding tagged
 * properties. The tests either build such bytes by hand and load them, or save a ServerList,
 * search the raw bytes and load them back. A load that fails still hands over the servers it could
 * read and puts a copy of the damaged file beside the original, which later saves depend on.
 */
#include "core/ServerList.h"
#include "storage/AtomicFile.h"
#include "storage/SecretBox.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvix;
using korvix::test::bytes;
using korvix::test::shortString;
using korvix::test::TempDir;

namespace {

// The record of a server left at its defaults: port 0, message interval 120 (0x78) and line
// interval 2, small enough for one byte after the tag. The message is 42 characters long, which is
// the byte before it. The two closing zeros end the record.
std::string defaultServerRecord()
{
    return "TPF0" + shortString("Tserver") + bytes({0}) +           //
           shortString("Pport") + bytes({0x02, 0x00}) +             //
           shortString("Pautomsg_en") + bytes({0x08}) +             //
           shortString("Pautomsg_interval") + bytes({0x02, 0x78}) + //
           shortString("Pautomsg_msg") + bytes({0x06, 42}) + "This server is administrated with Korvix2!" +
           shortString("Pautomsg_zinterval") + bytes({0x02, 0x02}) + bytes({0, 0});
}

std::string fileBytes(const std::filesystem::path& p)
{
    // An unreadable file turns into a marker text, so the comparison fails with a readable message
    // instead of an exception.
    return files::readAll(p).value_or("<unreadable>");
}

std::shared_ptr<Server> server(const std::string& ip, std::int32_t port)
{
    ServerSettings settings;
    settings.ip = ip;
    settings.port = port;
    return std::make_shared<Server>(std::move(settings));
}

class ServerListFileTest : public ::testing::Test
{
protected:
    // Has to stay above cfg, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TempDir dir;
    std::filesystem::path cfg = dir / "servers.cfg";
};

TEST_F(ServerListFileTest, EmptyListIsFourZeroBytes)
{
    ServerList list;
    ASSERT_TRUE(list.save(cfg).ok);
    EXPECT_EQ(fileBytes(cfg), bytes({0, 0, 0, 0}));
    // The list gets an entry before the load, so a count of 0 proves that the load emptied it.
    list.append(server("1.2.3.4", 1));
    EXPECT_TRUE(list.load(cfg).ok());
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(ServerListFileTest, DefaultServerHasExactlyFiveProperties)
{
    ServerList list;
    list.append(std::make_shared<Server>());
    ASSERT_TRUE(list.save(cfg).ok);
    // Settings such as the ip, the name and the password write no property at all while they are
    // empty.
    EXPECT_EQ(fileBytes(cfg), bytes({1, 0, 0, 0}) + defaultServerRecord());
}

TEST_F(ServerListFileTest, PortsAreWrittenWithTheirTag)
{
    struct Case
    {
        std::int32_t port;
        std::string bytes;
    };
    // The tag gives the width of the number, and the smallest that fits is used: 0x02 for one
    // signed byte, 0x03 for two bytes, 0x04 for four, low byte first. So 28960, which is 0x7120,
    // becomes 20 71, and 70000, which is 0x11170, becomes 70 11 01 00.
    const Case cases[] = {
        {-1, bytes({0x02, 0xFF})},
        {28960, bytes({0x03, 0x20, 0x71})},
        {70000, bytes({0x04, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        ServerList list;
        list.append(server({}, c.port));
        ASSERT_TRUE(list.save(cfg).ok);
        // The name of the next property belongs to the search text, so a value with extra bytes
        // behind it is not found.
        const std::string expected = shortString("Pport") + c.bytes + shortString("Pautomsg_en");
        EXPECT_NE(fileBytes(cfg).find(expected), std::string::npos) << c.port;
        ASSERT_TRUE(list.load(cfg).ok());
        EXPECT_EQ(list.at(0)->settings().port, c.port);
    }
}

TEST_F(ServerListFileTest, TextsRoundTripWithTheirTags)
{
    auto s = server("10.0.0.1", 28960);
    s->update([](ServerState& st) {
        // 255 and 256 sit on either side of the limit of a one-byte length. The name still fits
        // tag 0x06 with length FF; the provider needs tag 0x0C with the four-byte length 00 01 00
        // 00.
        st.settings.name = std::string(255, 'n');
        st.settings.provider = std::string(256, 'p');
        st.settings.country = "\xD6sterreich"; // Österreich
        st.settings.countryCode = "AT";
        st.settings.autoMessageEnabled = true;
        st.settings.autoMessageInterval = 300;
        st.settings.autoMessageLineInterval = 5;
        st.settings.autoMessage = "line one\r\nline two";
    });
    const ServerSettings written = s->settings();
    ServerList list;
    list.append(s);
    ASSERT_TRUE(list.save(cfg).ok);
    const std::string raw = fileBytes(cfg);
    EXPECT_NE(raw.find(shortString("P_name") + bytes({0x06, 0xFF})), std::string::npos);
    EXPECT_NE(raw.find(shortString("Pprovider") + bytes({0x0C, 0x00, 0x01, 0x00, 0x00})), std::string::npos);
    // Text outside ASCII goes to the file as UTF-8 under tag 0x14. The single byte D6 becomes C3
    // 96, so ten letters take 11 bytes, and the load has to turn them back into the one-byte form.
    EXPECT_NE(raw.find(shortString("Pcountry") + bytes({0x14, 11, 0, 0, 0}) + "\xC3\x96sterreich"), std::string::npos);

    ServerList loaded;
    ASSERT_TRUE(loaded.load(cfg).ok());
    ASSERT_EQ(loaded.count(), 1u);
    const ServerSettings r = loaded.at(0)->settings();
    EXPECT_EQ(r.name, written.name);
    EXPECT_EQ(r.provider, written.provider);
    EXPECT_EQ(r.country, written.country);
    EXPECT_EQ(r.countryCode, "AT");
    EXPECT_EQ(r.ip, "10.0.0.1");
    EXPECT_TRUE(r.autoMessageEnabled);
    EXPECT_EQ(r.autoMessageInterval, 300);
    EXPECT_EQ(r.autoMessageLineInterval, 5);
    EXPECT_EQ(r.autoMessage, written.autoMessage);
}

// A cleared message does not survive saving and loading, so an empty text cannot serve as a stored
// setting.
TEST_F(ServerListFileTest, EmptyAutomessageComesBackAsTheDefault)
{
    auto s = server("10.0.0.1", 1);
    s->update([](ServerState& st) { st.settings.autoMessage.clear(); });
    ServerList list;
    list.append(s);
    ASSERT_TRUE(list.save(cfg).ok);
    ASSERT_TRUE(list.load(cfg).ok());
    EXPECT_EQ(list.at(0)->settings().autoMessage, ServerSettings::kDefaultAutoMessage);
}

TEST_F(ServerListFileTest, RconPasswordIsStoredProtectedAndReadBack)
{
    auto s = server("10.0.0.1", 1);
    s->setRconPassword("hunter2-secret");
    ServerList list;
    list.append(s);
    ASSERT_TRUE(list.save(cfg).ok);
    const std::string raw = fileBytes(cfg);
    // The settings hold the plain password in memory; it is protected on its way into the file,
    // where the prefix marks it.
    EXPECT_EQ(raw.find("hunter2-secret"), std::string::npos);
    EXPECT_NE(raw.find(std::string(secret::kPrefix)), std::string::npos);
    struct stat st
    { };
    ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "servers.cfg is private to its user";
    // Also when the file was readable by others before (an older version, a copy).
    ASSERT_EQ(::chmod(cfg.c_str(), 0644), 0);
    ASSERT_TRUE(list.save(cfg).ok);
    ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ServerList loaded;
    ASSERT_TRUE(loaded.load(cfg).ok());
    EXPECT_EQ(loaded.at(0)->settings().rconPassword, "hunter2-secret");
}

TEST_F(ServerListFileTest, PlainPasswordOfAnOlderFileIsReadAsThePassword)
{
    // The record is built by hand because save would protect the password. Its text has no prefix,
    // so it is taken literally.
    const std::string file = bytes({1, 0, 0, 0}) + "TPF0" + shortString("Tserver") + bytes({0}) +
                             shortString("Prconpw") + bytes({0x06, 6}) + "oldpw1" + shortString("Pport") +
                             bytes({0x03, 0x20, 0x71}) + bytes({0, 0});
    ASSERT_TRUE(files::writeAtomically(cfg, file));
    ServerList list;
    ASSERT_TRUE(list.load(cfg).ok());
    EXPECT_EQ(list.at(0)->settings().rconPassword, "oldpw1");
    ASSERT_TRUE(list.save(cfg).ok);
    EXPECT_EQ(fileBytes(cfg).find("oldpw1"), std::string::npos) << "the next save protects it";
}

TEST_F(ServerListFileTest, PasswordUnderAnotherKeyIsKeptButNotUsed)
{
    auto s = server("10.0.0.1", 1);
    s->setRconPassword("other-users-pw");
    ServerList list;
    list.append(s);
    ASSERT_TRUE(list.save(cfg).ok);
    const std::string written = fileBytes(cfg);
    // Another key: the value cannot be opened.
    std::filesystem::remove(secret::keyFilePath());
    ::setenv("XDG_CONFIG_HOME", (dir / "other-config").c_str(), 1);
    ServerList loaded;
    ASSERT_TRUE(loaded.load(cfg).ok());
    EXPECT_TRUE(loaded.at(0)->settings().rconPassword.empty());
    // The stored form is kept apart from rconPassword: callers see an empty password, while save
    // still has the value to write back. The byte comparison below shows that it goes out
    // unchanged, since protecting it anew would use another nonce.
    EXPECT_FALSE(loaded.at(0)->unreadableRconPassword().empty());
    ASSERT_TRUE(loaded.save(cfg).ok);
    EXPECT_EQ(fileBytes(cfg), written) << "saving again must not drop the stored password";
}

TEST_F(ServerListFileTest, LoadingReplacesTheListAndAMissingFileKeepsIt)
{
    ServerList list;
    list.append(server("1.1.1.1", 1));
    const files::FileLoad missing = list.load(dir / "nothing.cfg");
    // A missing file counts as a success, told apart by missing(), so a first start without
    // servers.cfg is no error.
    EXPECT_TRUE(missing.ok());
    EXPECT_TRUE(missing.missing());
    EXPECT_EQ(list.count(), 1u);

    ServerList other;
    other.append(server("2.2.2.2", 2));
    ASSERT_TRUE(other.save(cfg).ok);
    ASSERT_TRUE(list.load(cfg).ok());
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0)->settings().ip, "2.2.2.2");
}

TEST_F(ServerListFileTest, DamagedFileGivesThePartialListAndACopy)
{
    ServerList two;
    two.append(server("1.1.1.1", 1));
    two.append(server("2.2.2.2", 2));
    ASSERT_TRUE(two.save(cfg).ok);
    std::string raw = fileBytes(cfg);
    // This is the low byte of the count. It now says 3 while two whole records follow, so the load
    // fails after reading both.
    raw[0] = 3; // promises a third entry
    ASSERT_TRUE(files::writeAtomically(cfg, raw));

    ServerList list;
    list.append(server("9.9.9.9", 9));
    const files::FileLoad result = list.load(cfg);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.empty());
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(1)->settings().ip, "2.2.2.2");
    ASSERT_TRUE(result.damagedCopy);
    EXPECT_EQ(*result.damagedCopy, dir / "servers.cfg.damaged");
    EXPECT_EQ(fileBytes(*result.damagedCopy), raw);

    // The next save may replace servers.cfg: the damaged original survives beside it.
    ASSERT_TRUE(list.save(cfg).ok);
    EXPECT_EQ(fileBytes(dir / "servers.cfg.damaged"), raw);

    // A second, different damage does not overwrite the first copy.
    std::string worse = raw;
    // Byte 4 is the first one after the count, the T of TPF0, so already the first record is
    // refused.
    worse[4] = 'X';
    ASSERT_TRUE(files::writeAtomically(cfg, worse));
    const files::FileLoad again = list.load(cfg);
    EXPECT_EQ(again.damagedCopy, dir / "servers.cfg.damaged.1");
    EXPECT_EQ(fileBytes(dir / "servers.cfg.damaged"), raw);
}

TEST_F(ServerListFileTest, DamagedFileWithoutRoomForACopyIsNeverSavedOver)
{
    ASSERT_TRUE(files::writeAtomically(cfg, bytes({2, 0, 0, 0}) + "TPF0"));
    // A directory in the way of every copy name makes the copy fail.
    std::filesystem::create_directory(dir / "servers.cfg.damaged");
    // With the plain name above, this takes the suffixes 1 to 999 as well; a single free name
    // would let the copy succeed.
    for (int n = 1; n < 1000; ++n)
        std::filesystem::create_directory(dir / ("servers.cfg.damaged." + std::to_string(n)));
    ServerList list;
    const files::FileLoad result = list.load(cfg);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.damagedCopy);
    // The list remembers the failed load. Without a copy, servers.cfg is the last trace of the
    // user's servers, and saving the list now would wipe it out.
    EXPECT_FALSE(list.save(cfg).ok);
    EXPECT_EQ(fileBytes(cfg), bytes({2, 0, 0, 0}) + "TPF0");
}

TEST_F(ServerListFileTest, ListOperations)
{
    ServerList list;
    for (int i = 0; i < 4; ++i)
        list.append(server(std::to_string(i), i));
    // Each ip is the starting index of its server, so the joined ips show the order as one string.
    const auto order = [&] {
        std::string s;
        for (std::size_t i = 0; i < list.count(); ++i)
            s += list.at(i)->settings().ip;
        return s;
    };
    list.move(3, 0);
    EXPECT_EQ(order(), "3012");
    // The target counts after the entry has been taken out: 3012 without its 3 is 012, and putting
    // 3 at index 2 gives 0132.
    list.move(0, 2);
    EXPECT_EQ(order(), "0132");
    // A target beyond the end leaves the list as it is, just as remove(7) does below.
    list.move(0, 9);
    EXPECT_EQ(order(), "0132");
    auto held = list.at(1);
    list.remove(1);
    EXPECT_EQ(order(), "032");
    EXPECT_EQ(held->settings().ip, "1") << "a worker's reference outlives the deletion";
    list.remove(7);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(3), nullptr);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
}

} // namespace

namespace {

TEST_F(ServerListFileTest, BrokenFixturesLoadPartiallyWithACopy)
{
    struct Case
    {
        const char* file;
        std::size_t servers;
    };
    // The number is how many servers can still be read before the damage stops the load. It is 0
    // when the first record itself is broken or the file ends too early.
    const Case cases[] = {
        {"count-promises-three.cfg", 2}, {"huge-count.cfg", 1},       {"truncated-inside-text.cfg", 1},
        {"bad-signature.cfg", 1},        {"unknown-property.cfg", 0}, {"wrong-tag.cfg", 0},
        {"huge-text-length.cfg", 0},     {"too-short.cfg", 0},
    };
    for (const auto& c : cases) {
        const auto original = files::readAll(std::filesystem::path(KORVIX2_FIXTURES_DIR) / "servers" / c.file);
        ASSERT_TRUE(original.has_value()) << c.file;
        ASSERT_TRUE(files::writeAtomically(cfg, *original));
        // All cases share one folder. A copy left by the case before would push the next one to
        // the name with .1, and the check below would read the wrong file.
        std::filesystem::remove(dir / "servers.cfg.damaged");
        ServerList list;
        const files::FileLoad result = list.load(cfg);
        EXPECT_FALSE(result.ok()) << c.file;
        EXPECT_EQ(list.count(), c.servers) << c.file;
        EXPECT_EQ(fileBytes(dir / "servers.cfg.damaged"), *original) << c.file;
        if (c.servers > 0) {
            EXPECT_EQ(list.at(0)->settings().ip, "10.0.0.1") << c.file;
            EXPECT_EQ(list.at(0)->settings().name, "M\xFCller") << c.file;
        }
    }
}

} // namespace
