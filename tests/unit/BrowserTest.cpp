// The master browser without its window: masterservers.txt, the master's reply packets, the info
// replies of the probes and mservers.dat.
#include "browser/BrowserFilter.h"
#include "browser/FoundServerFile.h"
#include "browser/MasterQuery.h"
#include "core/GameVersions.h"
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

// Four 0xFF bytes, 18 letters, the line feed and the zero byte make 24. Without the length the
// string would end before the zero, and the entries appended to it would start one byte early.
const std::string kHeader("\xFF\xFF\xFF\xFFgetserversResponse\n\0", 24);

// Builds one server entry of a master packet: a backslash, then four address bytes and two port
// bytes, the high one first. Taking ints lets values above 127 be written plainly. Nothing checks
// the count, so a list of five bytes makes a cut entry.
std::string entry(std::initializer_list<int> bytes)
{
    std::string out = "\\";
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// Puts the header of a probe's reply before the body. The body brings its own leading backslash,
// so a body without any keys can be built as well.
std::string info(std::string_view body)
{
    return "\xFF\xFF\xFF\xFFinfoResponse\n" + std::string(body);
}

TEST(MasterTableTest, LinesOfTheFile)
{
    // Both CR LF and a bare LF end a line, the empty line gives no entry, and a fourth field is
    // dropped. Blanks inside a field stay: the protocol " 5 " is not "5", which is why the lookup
    // of "5" below finds nobody.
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
    // A file that does not exist gives an empty table.
    EXPECT_TRUE(loadMasterTable(dir / "masterservers.txt").empty());
    EXPECT_EQ(getserversRequest("118"), "\xFF\xFF\xFF\xFFgetservers 118 empty full");
}

TEST(MasterTableTest, ShippedTableHasAMasterForEveryVersion)
{
    // Reads the data file from the source tree, not a copy made for the test, so an edit of that
    // file can fail here.
    const auto table = loadMasterTable(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / kMasterTableFile);
    for (int protocol : kBrowserProtocols) {
        SCOPED_TRACE(protocol);
        // findMaster passes over lines without a port, so a line with just a host would not do.
        // The assertion has to come before master is dereferenced.
        const auto master = findMaster(table, std::to_string(protocol));
        ASSERT_TRUE(master);
        EXPECT_NE(master->host.find("master"), std::string::npos);
        // A port that is not a decimal number becomes 0 here and fails like a port of 0.
        EXPECT_GT(decimalInt(master->port).value_or(0), 0);
    }
}

TEST(MasterTableTest, BrowserOffersTheVersionsWithMastersNewestFirst)
{
    std::vector<std::string_view> captions;
    // The captions are collected in the order of kBrowserProtocols, so reordering that list
    // changes what is compared below. The pointer is checked first because the caption is read
    // through it.
    for (int protocol : kBrowserProtocols) {
        ASSERT_NE(gameVersion(protocol), nullptr) << protocol;
        captions.push_back(gameVersion(protocol)->browserCaption);
    }
    EXPECT_EQ(captions, (std::vector<std::string_view>{"COD2 1.3", "COD2 1.2", "COD2 1.0", "COD:UO 1.51", "COD1 1.5"}));
    // The versions without a master of their own are not offered.
    for (int protocol : {5, 21})
        EXPECT_EQ(gameVersion(protocol)->browserCaption, "") << protocol;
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
    // The port is high byte first: 0x70, 0x80 is 0x7080 = 28800. Entries have a fixed size and are
    // not split at backslashes, because 92 is a valid byte of an address or port: 0x5C, 0x5C is
    // port 23644. The first address byte must lie from 1 to 223 and the port must not be 0. The
    // flag for the last packet is set by EOF, while EOT, a cut packet or a foreign header leaves
    // it false.
    const Case cases[] = {
        {"header, two bytes and EOF: nobody", kHeader.substr(0, 22) + "\n\0" + std::string("\\EOF"), {}, true},
        {"address and big-endian port",
         kHeader + entry({10, 0, 0, 1, 0x70, 0x80}) + "\\EOF",
         {{"10.0.0.1", "28800"}},
         true},
        {"a backslash inside an entry is data",
         kHeader + entry({92, 1, 2, 92, 0x5C, 0x5C}) + entry({1, 2, 3, 4, 0, 80}) + "\\EOT",
         {{"92.1.2.92", "23644"}, {"1.2.3.4", "80"}},
         false},
        {"trailer padded to an entry's size is no server",
         kHeader + entry({1, 1, 1, 1, 0, 1}) + std::string("\\EOT\0\0\0", 7),
         {{"1.1.1.1", "1"}},
         false},
        {"an address that spells EOT is a server",
         kHeader + entry({'E', 'O', 'T', 9, 0x6D, 0x60}) + "\\EOF",
         {{"69.79.84.9", "28000"}},
         true},
        {"a cut entry is dropped", kHeader + entry({1, 2, 3, 4, 5}), {}, false},
        {"addresses no game server has are dropped, loopback and the edges are kept",
         kHeader + entry({0, 1, 2, 3, 0x70, 0x80}) + entry({224, 0, 0, 1, 0x70, 0x80}) +
             entry({239, 255, 255, 250, 0x70, 0x80}) + entry({255, 255, 255, 255, 0x70, 0x80}) +
             entry({10, 0, 0, 2, 0, 0}) + entry({127, 0, 0, 1, 0x70, 0x80}) + entry({1, 0, 0, 0, 0, 1}) +
             entry({223, 255, 255, 255, 0xFF, 0xFF}) + "\\EOF",
         {{"127.0.0.1", "28800"}, {"1.0.0.0", "1"}, {"223.255.255.255", "65535"}},
         true},
        {"another header gives nothing",
         "\xFF\xFF\xFF\xFFstatusResponse\n\\" + std::string("abcdef") + "\\EOF",
         {},
         false},
        {"empty packet", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with the opposite of the expected value, so a parser that does not write the flag
        // fails the check.
        bool last = !c.last;
        EXPECT_EQ(parseMasterPacket(c.packet, &last), c.servers);
        EXPECT_EQ(last, c.last);
    }
}

TEST(MasterReplyTest, RecordsFromAddresses)
{
    // The records carry address and protocol alone at this stage. They count as unanswered until
    // an info reply is applied to them.
    const auto records = foundServersFrom({{"10.0.0.1", "28800"}, {"10.0.0.2", "28960"}}, "118", nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].ip, "10.0.0.2");
    EXPECT_EQ(records[1].port, "28960");
    EXPECT_EQ(records[1].protocol, "118");
    EXPECT_FALSE(records[1].answered);
    EXPECT_TRUE(records[1].hostname.empty());

    // The 61st address goes to the worker of the first.
    EXPECT_EQ(ServerProbes::workerFor(60), ServerProbes::workerFor(0));
    // Address 59 is still in the first round of 60 and so has a worker other than that of address
    // 0.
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
    // Builds the expected record from an empty one with answered set. The comparison covers the
    // whole record, so a field that a case does not name must have stayed empty.
    const auto with = [](auto change) {
        FoundServer r;
        r.answered = true;
        change(r);
        return r;
    };
    // Keys are matched with their case: "Clients" is read, "Mapname" is not. A reply that has keys
    // but no "Clients" gives "0" players, whereas one without any keys leaves the count empty. The
    // protocol in the reply is not copied into the record, and color codes stay in the host name.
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
        {"no host name key: no name", info("\\protocol\\6\\mapname\\mp_harbor"), with([](FoundServer& r) {
             r.mapname = "mp_harbor";
             r.clients = "0";
         })},
        {"fewer than two pieces: only answered", info("nothing"), with([](FoundServer&) {})},
        {"keys past the window are not read",
         info("\\hostname\\H\\mapname\\" + std::string(120, 'm') + "\\gametype\\dm"), with([](FoundServer& r) {
             r.hostname = "H";
             // The window cuts the value itself as well: 99 - 9 - 9 = 81 of the 120 letters
             // remain, and the gametype behind them is lost.
             r.mapname = std::string(99 - 9 - 9, 'm');
             r.clients = "0";
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, since values left from the case before would show up in
        // the comparison.
        FoundServer record;
        EXPECT_TRUE(applyInfoResponse(c.reply, record));
        EXPECT_EQ(record, c.expected);
    }

    // A reply with another header is refused before anything is written: the record keeps its host
    // name and stays unanswered.
    FoundServer untouched;
    untouched.hostname = "kept";
    EXPECT_FALSE(applyInfoResponse("\xFF\xFF\xFF\xFFstatusResponse\n\\mapname\\x", untouched));
    EXPECT_FALSE(untouched.answered);
    EXPECT_EQ(untouched.hostname, "kept");
}

// A record with nearly all texts filled, so that a field lost in the file shows up in the
// comparison. The number goes into the address, the name and the player count to tell records
// apart.
FoundServer sampleRecord(int i)
{
    FoundServer r;
    r.ip = "10.0.0." + std::to_string(i);
    r.port = "28960";
    r.protocol = "118";
    // The name holds a byte outside ASCII, which has to come back from the file unchanged.
    r.hostname = "^1Server \xFC" + std::to_string(i);
    r.mapname = "mp_toujane";
    r.clients = std::to_string(i);
    r.maxclients = "20";
    r.gametype = "sd";
    r.pure = "1";
    // Left empty so that the file test can check that an empty text writes no property.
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
    ASSERT_TRUE(loaded.file.ok()) << loaded.file.error;
    ASSERT_EQ(loaded.records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The loaded record is compared as a whole, so the fields that the file does not store
        // have to be emptied in the expected one first.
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
    // The searches below go through the optional, so it must hold a value.
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("Tmserver"), std::string::npos);
    EXPECT_EQ(bytes->find("Pmaxping"), std::string::npos);
    EXPECT_LT(bytes->find("Pip"), bytes->find("Pport"));
    EXPECT_LT(bytes->find("Ppswrd"), bytes->find("Pland"));
    // The extra byte ends the shorter name. Without it "Pland" would also match the start of
    // "Plandkurz", and the order of the two could not be told.
    EXPECT_LT(bytes->find("Pland\x06"), bytes->find("Plandkurz"));
}

TEST(FoundServerFileTest, AnyOrderAndTagOnReading)
{
    // The same class with its properties in another order, one text as a long string.
    static constexpr objrec::PropDef shuffled[] = {
        {"Plandkurz", objrec::PropKind::Text},
        {"Phostname", objrec::PropKind::Text},
        {"Pip", objrec::PropKind::Text},
        {"Pport", objrec::PropKind::Text},
    };
    // The class name is the same as in files written by saveFoundServers; just the properties and
    // their order differ.
    const objrec::ObjectClass cls{"Tmserver", shuffled};
    // The values follow the order of the shuffled list: country code, host name, address, port.
    // They reach the right fields below, so properties are matched by name and not by position.
    // The 300 letters do not fit a length of one byte.
    std::string bytes = objrec::writeFile(
        cls, {{std::string("nl"), std::string(300, 'h'), std::string("1.2.3.4"), std::string("28961")}});
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "mservers.dat", bytes));
    const auto loaded = loadFoundServers(dir / "mservers.dat");
    ASSERT_TRUE(loaded.file.ok()) << loaded.file.error;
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
    // Works on a copy of the file's bytes, which is also what the damaged copy is compared with at
    // the end.
    auto bytes = *files::readAll(file);
    // Cut inside the third record.
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(files::writeAtomically(file, bytes));
    const auto loaded = loadFoundServers(file);
    EXPECT_FALSE(loaded.file.ok());
    EXPECT_FALSE(loaded.file.keepFile());
    // Records read before the cut are kept, and the incomplete third one is dropped rather than
    // returned half filled.
    EXPECT_EQ(loaded.records.size(), 2u);
    EXPECT_EQ(loaded.records[1].ip, "10.0.0.2");
    ASSERT_TRUE(loaded.file.damagedCopy);
    // The copy holds the bytes as they were found, including the broken tail, so nothing is lost
    // if mservers.dat is written again.
    EXPECT_EQ(files::readAll(*loaded.file.damagedCopy), bytes);

    // A missing file is told apart by missing() but still counts as ok, unlike a damaged one.
    const auto missing = loadFoundServers(dir / "none.dat");
    EXPECT_TRUE(missing.file.missing());
    EXPECT_TRUE(missing.file.ok());
    EXPECT_TRUE(missing.records.empty());
}

// Fills just the four texts given and leaves the rest empty and the record unanswered. The
// arguments are taken by value and moved into the record.
FoundServer browserRecord(std::string host, std::string map, std::string clients, std::string maxclients)
{
    FoundServer r;
    r.hostname = std::move(host);
    r.mapname = std::move(map);
    r.clients = std::move(clients);
    r.maxclients = std::move(maxclients);
    return r;
}

TEST(BrowserFilterTest, Rules)
{
    // The answered flag is false in both records, so the results below come from their texts
    // alone.
    FoundServer answered = browserRecord("A", "MP_Toujane", "5", "20");
    answered.gametype = "SD";
    answered.pure = "1";
    answered.pswrd = "0";
    answered.mod = "1";
    answered.voice = "1";
    answered.maxping = "200";
    answered.countryCode = "de";
    const FoundServer silent; // never answered: every text empty

    struct Case
    {
        const char* what;
        BrowserFilter filter;
        bool answeredPasses;
        bool silentPasses;
    };
    const auto f = [](auto change) {
        BrowserFilter filter;
        change(filter);
        return filter;
    };
    // A yes/no box that is checked without its Aktiv box asks for the opposite: pure "1" then
    // fails, while password "0" passes. An empty text is not "1", so the silent server passes
    // there and fails once Aktiv is set.
    const Case cases[] = {
        {"nothing checked", {}, true, true},
        {"map name, case ignored", f([](BrowserFilter& x) {
             x.mapname = true;
             x.mapText = "mp_toujane";
         }),
         true, false},
        {"map name must be equal", f([](BrowserFilter& x) {
             x.mapname = true;
             x.mapText = "mp_tou";
         }),
         false, false},
        {"gametype", f([](BrowserFilter& x) {
             x.gametype = true;
             x.gametypeText = "sd";
         }),
         true, false},
        {"country", f([](BrowserFilter& x) {
             x.country = true;
             x.countryText = "DE";
         }),
         true, false},
        {"pure without Aktiv keeps the not pure, also the silent", f([](BrowserFilter& x) { x.pure = true; }), false,
         true},
        {"pure with Aktiv", f([](BrowserFilter& x) { x.pure = x.pureActive = true; }), true, false},
        {"password without Aktiv", f([](BrowserFilter& x) { x.password = true; }), true, true},
        {"mod with Aktiv", f([](BrowserFilter& x) { x.mod = x.modActive = true; }), true, false},
        {"voice without Aktiv", f([](BrowserFilter& x) { x.voice = true; }), false, true},
        {"max ping < with an empty field: nobody", f([](BrowserFilter& x) { x.maxPing = true; }), false, false},
        {"max ping < 250", f([](BrowserFilter& x) {
             // An empty maxping counts as 0, so the silent server passes with 0 < 250 just as the
             // other does with 200 < 250. With an empty filter field the limit is 0, and neither
             // 200 nor 0 is below it.
             x.maxPing = true;
             x.maxPingValue = "250";
         }),
         true, true},
        {"max ping > 200 is strict", f([](BrowserFilter& x) {
             x.maxPing = true;
             x.maxPingValue = "200";
             x.maxPingCondition = BrowserFilter::Greater;
         }),
         false, false},
        {"max clients > 10", f([](BrowserFilter& x) {
             // 20 > 10 passes, while the silent server's empty text counts as 0 and fails.
             x.maxClients = true;
             x.maxClientsValue = "10";
             x.maxClientsCondition = 1;
         }),
         true, false},
        {"clients < x: text that is no number counts as 0", f([](BrowserFilter& x) {
             // "x" becomes a limit of 0, and neither 5 nor 0 is less than that.
             x.clients = true;
             x.clientsValue = "x";
         }),
         false, false},
        {"not empty and not full", f([](BrowserFilter& x) { x.notEmptyNotFull = true; }), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passesBrowserFilter(answered, c.filter), c.answeredPasses);
        EXPECT_EQ(passesBrowserFilter(silent, c.filter), c.silentPasses);
    }

    // Full as numbers, a leading zero making no difference; "0" players is empty.
    BrowserFilter busy;
    busy.notEmptyNotFull = true;
    // "020" of "20" is full, "0" and the empty text are both empty, so just 19 of 20 remains. The
    // result holds indexes into records, not the records themselves.
    const std::vector<FoundServer> records{browserRecord("a", "m", "020", "20"), browserRecord("b", "m", "0", "20"),
                                           browserRecord("c", "m", "19", "20"), browserRecord("d", "m", "", "20")};
    EXPECT_EQ(filterFoundServers(records, busy), std::vector<std::size_t>{2});
}

TEST(BrowserFilterTest, SortOrders)
{
    // The values are picked so that a wrong comparison changes the order: as text "10" would sort
    // before "9", and with case respected "SD" would come before "ctf".
    std::vector<FoundServer> records{browserRecord("^1beta", "mp_b", "10", "8"),
                                     browserRecord("Alpha", "mp_c", "9", "32"),
                                     browserRecord("gamma", "MP_A", "x", "16")};
    records[0].countryCode = "fr";
    records[1].countryCode = "de";
    records[2].countryCode = "nl";
    records[0].gametype = "tdm";
    records[1].gametype = "SD";
    records[2].gametype = "ctf";
    // The choices come in pairs, ascending and then descending: host name, map, gametype, clients,
    // max clients and country. The last row holds max clients (8, 16, 32) and then country (de,
    // fr, nl).
    const std::vector<std::vector<std::size_t>> expected{
        {1, 0, 2}, {2, 0, 1},                       // host names as shown: "^1beta" is "beta"
        {2, 0, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}, // map, gametype (case ignored)
        {2, 1, 0}, {0, 1, 2},                       // clients as numbers, "x" is 0
        {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1},
    };
    // Both lists must be equally long before the loop uses one index for the two of them.
    ASSERT_EQ(std::size(kSortChoices), expected.size());
    for (int choice = 0; choice < 12; ++choice) {
        SCOPED_TRACE(std::string(kSortChoices[choice]));
        // Starts from the same order in each round. Sorting moves these indexes and leaves records
        // alone, so expected holds record numbers.
        std::vector<std::size_t> shown{0, 1, 2};
        sortShownServers(shown, records, choice);
        EXPECT_EQ(shown, expected[static_cast<std::size_t>(choice)]);
    }
}

TEST(BrowserFilterTest, VisibleNameDropsWhatTheGridDoesNotDraw)
{
    // A caret takes the character after it along, whether that is a digit or not, and a caret at
    // the end simply goes. In "^^1text" the digit goes too, while digits without a caret stay.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Plain Name", "Plain Name"},
        {"^1Red^7Fox", "RedFox"},
        {"^^1text", "text"},
        {"a^xb", "ab"},
        {"abc^", "abc"},
        {"4 Fun ^2Server 2", "4 Fun Server 2"},
    };
    for (const auto& [name, visible] : cases)
        EXPECT_EQ(visibleName(name), visible) << name;
}

TEST(BrowserFilterTest, NameSearchWrapsAround)
{
    const std::vector<FoundServer> records{
        browserRecord("^1Clan ^7Wars", "", "", ""), browserRecord("Other", "", "", ""),
        browserRecord("clan^2wars 2", "", "", ""), browserRecord("Unshown clan", "", "", "")};
    // Index 3 is left out, although its name contains the searched word too. It must not be found,
    // because the search goes through the shown rows.
    const std::vector<std::size_t> shown{0, 1, 2};
    NameSearch search;
    EXPECT_EQ(search.next(records, shown, "CLAN"), 0u);
    EXPECT_EQ(search.next(records, shown, "CLAN"), 2u);
    // After the last match the search reports nothing once and puts the position back to 0, so the
    // next call starts again at the top. A caller can use that gap to tell the user that the end
    // was reached.
    EXPECT_EQ(search.next(records, shown, "CLAN"), std::nullopt);
    EXPECT_EQ(search.position(), 0u);
    EXPECT_EQ(search.next(records, shown, "CLAN"), 0u);
    // Digits are gone from the names, so a text with a digit never matches; nor does an empty one.
    search.reset();
    EXPECT_EQ(search.next(records, shown, "wars 2"), std::nullopt);
    // Without color codes and digits "clan^2wars 2" reads "clanwars ", which contains the text.
    // Record 0 reads "Clan Wars", and its blank keeps it from matching.
    EXPECT_EQ(search.next(records, shown, "clanwars"), 2u);
    EXPECT_EQ(search.next(records, shown, ""), std::nullopt);
    // Removing the digits leaves the blank before them in place, and capitals are kept; ignoring
    // case is left to the search itself.
    EXPECT_EQ(plainSearchName("^1Red^7Fox 99"), "RedFox ");
}

TEST(BrowserFilterTest, ConfigFileKeys)
{
    BrowserFilter filter;
    filter.pure = filter.pureActive = filter.country = true;
    filter.countryText = "DE";
    filter.maxPingValue = "120";
    filter.clientsCondition = BrowserFilter::Greater;
    filter.sortChoice = 7;
    const auto entries = browserFilterEntries(filter);
    // The 15 checkboxes come first, at indexes 0 to 14, then the other fields, with the sort
    // choice last. The keys carry their own numbers, so entry 15 is "edit2".
    ASSERT_EQ(entries.size(), 25u);
    EXPECT_EQ(entries.front().first, "checkbox1");
    EXPECT_EQ(entries[14].first, "checkbox15");
    EXPECT_EQ(entries[15].first, "edit2");
    EXPECT_EQ(entries.back(), (std::pair<std::string, std::string>{"combobox3", "7"}));
    EXPECT_EQ(entries[2].second, "1");
    EXPECT_EQ(entries[0].second, "0");
    // Makes a lookup function out of a list of pairs. It captures a copy, so it does not depend on
    // the caller's list, and an unknown key gives no value, as an entry absent from the file
    // would.
    const auto lookup = [](const std::vector<std::pair<std::string, std::string>>& stored) {
        return [stored](std::string_view key) -> std::optional<std::string> {
            for (const auto& [k, v] : stored) {
                if (k == key)
                    return v;
            }
            return std::nullopt;
        };
    };
    // Compares the whole filter, so a field that is written under one key and read under another
    // fails here.
    EXPECT_EQ(browserFilterFrom(lookup(entries)), filter);

    // A missing file: everything off, empty, "<" and the first order; values out of range likewise.
    EXPECT_EQ(browserFilterFrom(lookup({})), BrowserFilter());
    // Sort choices run from 0 to 11, so 12 is the first value past the end and falls back to 0.
    // The condition 5 falls back to Less. A checkbox is treated differently: "7" is neither 0 nor
    // 1 and still counts as checked.
    const BrowserFilter read =
        browserFilterFrom(lookup({{"radiogroup1", "5"}, {"combobox3", "12"}, {"checkbox2", "7"}}));
    EXPECT_EQ(read.maxPingCondition, BrowserFilter::Less);
    EXPECT_EQ(read.sortChoice, 0);
    EXPECT_TRUE(read.gametype);
}

} // namespace
