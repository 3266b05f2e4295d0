// The master browser without its window: masterservers.txt, the master's reply packets, the info
// replies of the probes and mservers.dat.
#include "browser/FoundServerFile.h"
#include "browser/MasterQuery.h"
#include "browser/ServerProbes.h"
#include "storage/AtomicFile.h"
#include "storage/Numbers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvix;
using korvix::test::TempDir;

namespace {

const std::string kHeader("\xFF\xFF\xFF\xFFgetserversResponse\n\0", 24);

std::string entry(std::initializer_list<int> bytes)
{
    std::string out = "\\";
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

std::string info(std::string_view body)
{
    return "\xFF\xFF\xFF\xFFinfoResponse\n" + std::string(body);
}

TEST(MasterTableTest, LinesOfTheFile)
{
    const auto table = parseMasterTable("118:first.example:20710\r\n\r\n118:second.example:20710\r\n"
                                        "22:uo.example\n6:cod1.example:20510:extra\n 5 : spaced :1\n");
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], (MasterAddress{"118", "first.example", "20710"}));
    EXPECT_EQ(table[2], (MasterAddress{"22", "uo.example", ""}));
    EXPECT_EQ(table[3], (MasterAddress{"6", "cod1.example", "20510"}));
    EXPECT_EQ(table[4], (MasterAddress{" 5 ", " spaced ", "1"}));

    // Two lines for one protocol: the first is asked. A line without port asks nobody.
    EXPECT_EQ(findMaster(table, "118")->host, "first.example");
    EXPECT_FALSE(findMaster(table, "22"));
    EXPECT_FALSE(findMaster(table, "5"));
    EXPECT_FALSE(findMaster(table, "117"));

    TempDir dir;
    EXPECT_TRUE(loadMasterTable(dir / "masterservers.txt").empty());
    EXPECT_EQ(getserversRequest("118"), "\xFF\xFF\xFF\xFFgetservers 118 empty full");
}

TEST(MasterTableTest, ShippedTableHasAMasterForEveryVersion)
{
    const auto table = loadMasterTable(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / kMasterTableFile);
    for (const auto& version : kBrowserVersions) {
        SCOPED_TRACE(std::string(version.caption));
        const auto master = findMaster(table, version.protocol);
        ASSERT_TRUE(master);
        EXPECT_NE(master->host.find("master"), std::string::npos);
        EXPECT_GT(decimalInt(master->port).value_or(0), 0);
    }
}

TEST(MasterReplyTest, Packets)
{
    struct Case
    {
        const char* what;
        std::string packet;
        std::vector<ServerAddress> servers;
        bool last;
    };
    const Case cases[] = {
        {"header, two bytes and EOF: nobody", kHeader.substr(0, 22) + "\n\0" + std::string("\\EOF"), {}, true},
        {"address and big-endian port", kHeader + entry({10, 0, 0, 1, 0x70, 0x80}) + "\\EOF", {{"10.0.0.1", "28800"}}, true},
        {"a backslash inside an entry is data",
         kHeader + entry({92, 1, 2, 92, 0x5C, 0x5C}) + entry({1, 2, 3, 4, 0, 80}) + "\\EOT",
         {{"92.1.2.92", "23644"}, {"1.2.3.4", "80"}},
         false},
        {"trailer padded to an entry's size is no server", kHeader + entry({1, 1, 1, 1, 0, 1}) + std::string("\\EOT\0\0\0", 7),
         {{"1.1.1.1", "1"}},
         false},
        {"an address that spells EOT is a server",
         kHeader + entry({'E', 'O', 'T', 9, 0x6D, 0x60}) + "\\EOF",
         {{"69.79.84.9", "28000"}},
         true},
        {"a cut entry is dropped", kHeader + entry({1, 2, 3, 4, 5}), {}, false},
        {"another header gives nothing", "\xFF\xFF\xFF\xFFstatusResponse\n\\" + std::string("abcdef") + "\\EOF", {}, false},
        {"empty packet", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool last = !c.last;
        EXPECT_EQ(parseMasterPacket(c.packet, &last), c.servers);
        EXPECT_EQ(last, c.last);
    }
}

TEST(MasterReplyTest, RecordsFromAddresses)
{
    const auto records = foundServersFrom({{"10.0.0.1", "28800"}, {"10.0.0.2", "28960"}}, "118", nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].ip, "10.0.0.2");
    EXPECT_EQ(records[1].port, "28960");
    EXPECT_EQ(records[1].protocol, "118");
    EXPECT_FALSE(records[1].answered);
    EXPECT_TRUE(records[1].hostname.empty());

    // The 61st address goes to the worker of the first.
    EXPECT_EQ(ServerProbes::workerFor(60), ServerProbes::workerFor(0));
    EXPECT_NE(ServerProbes::workerFor(59), ServerProbes::workerFor(0));
}

TEST(InfoResponseTest, KeysInTheWindow)
{
    struct Case
    {
        const char* what;
        std::string reply;
        FoundServer expected;
    };
    const auto with = [](auto change) {
        FoundServer r;
        r.answered = true;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"a CoD2 1.3 reply",
         info("\\challenge\\xxx\\protocol\\118\\hostname\\^1Red ^7Base\\mapname\\mp_toujane\\sv_maxclients\\20"
              "\\gametype\\sd\\pure\\1\\kc\\1\\hw\\1\\mod\\0\\voice\\0\\pb\\0"),
         with([](FoundServer& r) {
             r.hostname = "^1Red ^7Base";
             r.mapname = "mp_toujane";
             r.maxclients = "20";
             r.gametype = "sd";
             r.pure = "1";
             r.mod = "0";
             r.voice = "0";
             r.clients = "0";
         })},
        {"Clients with a capital is the player count, Mapname is no map",
         info("\\hostname\\A\\mapname\\m\\Clients\\7\\Mapname\\other\\pswrd\\1\\maxPing\\200"),
         with([](FoundServer& r) {
             r.hostname = "A";
             r.mapname = "m";
             r.clients = "7";
             r.pswrd = "1";
             r.maxping = "200";
         })},
        {"host name after the map name is empty", info("\\mapname\\mp_x\\hostname\\After\\gametype\\dm"),
         with([](FoundServer& r) {
             r.mapname = "mp_x";
             r.gametype = "dm";
             r.clients = "0";
         })},
        {"a value that equals a key is a key too", info("\\hostname\\H\\mapname\\gametype\\ctf"),
         with([](FoundServer& r) {
             r.hostname = "H";
             r.mapname = "gametype";
             r.gametype = "ctf";
             r.clients = "0";
         })},
        {"no map name: the first 99 bytes, no host name", info("\\hostname\\Nameless\\gametype\\tdm"),
         with([](FoundServer& r) {
             r.gametype = "tdm";
             r.clients = "0";
         })},
        {"no host name key: no name", info("\\protocol\\6\\mapname\\mp_harbor"),
         with([](FoundServer& r) {
             r.mapname = "mp_harbor";
             r.clients = "0";
         })},
        {"fewer than two pieces: only answered", info("nothing"), with([](FoundServer&) {})},
        {"keys past the window are not read",
         info("\\hostname\\H\\mapname\\" + std::string(120, 'm') + "\\gametype\\dm"),
         with([](FoundServer& r) {
             r.hostname = "H";
             r.mapname = std::string(99 - 9 - 9, 'm');
             r.clients = "0";
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoundServer record;
        EXPECT_TRUE(applyInfoResponse(c.reply, record));
        EXPECT_EQ(record, c.expected);
    }

    FoundServer untouched;
    untouched.hostname = "kept";
    EXPECT_FALSE(applyInfoResponse("\xFF\xFF\xFF\xFFstatusResponse\n\\mapname\\x", untouched));
    EXPECT_FALSE(untouched.answered);
    EXPECT_EQ(untouched.hostname, "kept");
}

FoundServer sampleRecord(int i)
{
    FoundServer r;
    r.ip = "10.0.0." + std::to_string(i);
    r.port = "28960";
    r.protocol = "118";
    r.hostname = "^1Server \xFC" + std::to_string(i);
    r.mapname = "mp_toujane";
    r.clients = std::to_string(i);
    r.maxclients = "20";
    r.gametype = "sd";
    r.pure = "1";
    r.maxping = "";
    r.mod = "1";
    r.voice = "0";
    r.pswrd = "0";
    r.answered = true;
    r.country = "Germany";
    r.countryCode = "de";
    r.ping = "42";
    return r;
}

TEST(FoundServerFileTest, RoundTripKeepsThePublishedFields)
{
    TempDir dir;
    const auto file = dir / "mservers.dat";
    const std::vector<FoundServer> records{sampleRecord(1), sampleRecord(2)};
    ASSERT_TRUE(saveFoundServers(file, records));
    const auto loaded = loadFoundServers(file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        FoundServer expected = records[i];
        // Protocol, mod, answered and ping are not kept.
        expected.protocol.clear();
        expected.mod.clear();
        expected.answered = false;
        expected.ping.clear();
        EXPECT_EQ(loaded.records[i], expected);
    }

    // The canonical order, class name and no record for an empty text.
    const auto bytes = files::readAll(file);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("Tmserver"), std::string::npos);
    EXPECT_EQ(bytes->find("Pmaxping"), std::string::npos);
    EXPECT_LT(bytes->find("Pip"), bytes->find("Pport"));
    EXPECT_LT(bytes->find("Ppswrd"), bytes->find("Pland"));
    EXPECT_LT(bytes->find("Pland\x06"), bytes->find("Plandkurz"));
}

TEST(FoundServerFileTest, AnyOrderAndTagOnReading)
{
    // The same class with its properties in another order, one text as a long string.
    static constexpr objrec::PropDef shuffled[] = {
        {"Plandkurz", objrec::PropKind::Text}, {"Phostname", objrec::PropKind::Text}, {"Pip", objrec::PropKind::Text},
        {"Pport", objrec::PropKind::Text},
    };
    const objrec::ObjectClass cls{"Tmserver", shuffled};
    std::string bytes = objrec::writeFile(cls, {{std::string("nl"), std::string(300, 'h'), std::string("1.2.3.4"),
                                                 std::string("28961")}});
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "mservers.dat", bytes));
    const auto loaded = loadFoundServers(dir / "mservers.dat");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.records.size(), 1u);
    EXPECT_EQ(loaded.records[0].ip, "1.2.3.4");
    EXPECT_EQ(loaded.records[0].port, "28961");
    EXPECT_EQ(loaded.records[0].hostname, std::string(300, 'h'));
    EXPECT_EQ(loaded.records[0].countryCode, "nl");
}

TEST(FoundServerFileTest, DamagedFileKeepsWhatWasReadAndACopy)
{
    TempDir dir;
    const auto file = dir / "mservers.dat";
    ASSERT_TRUE(saveFoundServers(file, {sampleRecord(1), sampleRecord(2), sampleRecord(3)}));
    auto bytes = *files::readAll(file);
    // Cut inside the third record.
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(files::writeAtomically(file, bytes));
    const auto loaded = loadFoundServers(file);
    EXPECT_FALSE(loaded.ok);
    EXPECT_FALSE(loaded.protectFile);
    EXPECT_EQ(loaded.records.size(), 2u);
    EXPECT_EQ(loaded.records[1].ip, "10.0.0.2");
    ASSERT_FALSE(loaded.damagedCopy.empty());
    EXPECT_EQ(files::readAll(loaded.damagedCopy), bytes);

    const auto missing = loadFoundServers(dir / "none.dat");
    EXPECT_FALSE(missing.existed);
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.records.empty());
}

} // namespace
