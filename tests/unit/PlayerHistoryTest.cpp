// The player history store on a temporary database: who is one player, when his sessions begin and
// end, what a poll costs, what searches find, and how the file survives damage, old layouts and pruning.
#include "history/HistoryText.h"
#include "history/SqliteHistory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

using namespace korvix;
using namespace korvix::history;
using korvix::test::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr Seconds kT0 = 1'800'000'000;
const std::string kServerA = "203.0.113.7:28960";
const std::string kServerB = "203.0.113.8:28961";

Sighting keyed(std::string guid, std::string name, std::string ip = "81.2.69.160")
{
    return {std::move(guid), std::move(name), std::move(ip), "DE", "dsl.example.net"};
}

Sighting keyless(std::string name, std::string ip = "81.2.69.160")
{
    return {"", std::move(name), std::move(ip), "DE", ""};
}

ServerPlayers set(Seconds time, const std::string& server, std::vector<Sighting> players)
{
    return {time, server, std::move(players)};
}

// Searched forms left behind by a name that is gone (or whose player is).
constexpr const char* kSearchRowsWithoutTheirName =
    "SELECT count(*) FROM name_search s WHERE NOT EXISTS (SELECT 1 FROM names n WHERE n.player = s.player AND "
    "upper(replace(replace(n.name, '^1', ''), '^2', '')) = s.plain)";

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override { store = open(); }

    std::unique_ptr<PlayerHistory> open(std::string* notice = nullptr)
    {
        auto opened = openSqliteHistory(file, notice);
        EXPECT_TRUE(opened.ok()) << opened.error();
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    void record(std::vector<ServerPlayers> batch)
    {
        auto done = store->recordPlayers(batch);
        ASSERT_TRUE(done.ok()) << done.error();
    }

    std::vector<PlayerSummary> find(const std::string& text, std::size_t limit = 100)
    {
        auto query = parseQuery(text);
        EXPECT_TRUE(query.has_value()) << text;
        if (!query)
            return {};
        auto found = store->search(*query, limit);
        EXPECT_TRUE(found.ok()) << found.error();
        return found.value_or(std::vector<PlayerSummary>{});
    }

    PlayerProfile profileOf(const std::string& text)
    {
        auto found = find(text);
        EXPECT_EQ(found.size(), 1u) << text;
        if (found.empty())
            return {};
        auto p = store->profile(found.front().id);
        EXPECT_TRUE(p.ok()) << p.error();
        return p.value_or(PlayerProfile{});
    }

    // Counts rows straight from the file, past the store's own view.
    std::int64_t rows(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }

    TempDir dir;
    fs::path file = dir / std::string(kHistoryFileName);
    std::unique_ptr<PlayerHistory> store;
};

TEST_F(StoreTest, OnePlayerKeepsEveryNameAndAddressUnderHisGuid)
{
    record({set(kT0, kServerA, {keyed("1234567", "^1Old^7Name", "81.2.69.160")}),
            set(kT0 + 120, kServerA, {keyed("1234567", "New\xE4Name", "81.2.70.5")})});
    const auto p = profileOf("1234567");
    EXPECT_EQ(p.player.guid, "1234567");
    EXPECT_EQ(p.player.lastName, "New\xE4Name");
    EXPECT_EQ(p.player.lastIp, "81.2.70.5");
    EXPECT_EQ(p.player.lastServer, kServerA);
    EXPECT_EQ(p.player.lastSeen, kT0 + 120);
    ASSERT_EQ(p.names.size(), 2u);
    EXPECT_EQ(p.names[0].name, "New\xE4Name"); // newest first
    EXPECT_EQ(p.names[1].name, "^1Old^7Name");
    EXPECT_EQ(p.names[1].firstSeen, kT0);
    ASSERT_EQ(p.addresses.size(), 2u);
    EXPECT_EQ(p.addresses[0].ip, "81.2.70.5");
    EXPECT_EQ(p.addresses[0].countryCode, "DE");
    EXPECT_EQ(p.addresses[0].provider, "example.net");
    EXPECT_EQ(find("oldname").size(), 1u) << "an old name still finds him";
}

// Of a reverse name the provider's domain is kept (shared by his customers; the host's own label mostly
// spells the address again); every shape must give its domain.
TEST_F(StoreTest, ReverseNamesGiveTheirProvidersDomain)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> seen; // one address's reverse names, poll by poll
        std::string kept;
    };
    const Case cases[] = {
        {"host and domain", {"p5b0a1c2d.dip0.t-ipconnect.de"}, "dip0.t-ipconnect.de"},
        {"no dot at all", {"localhost"}, "localhost"},
        {"a dot at either end", {".example.net."}, "example.net."},
        {"only a dot at the end", {"host."}, "host."},
        {"game text characters", {"k\xE4se.ex\xE4mple.net"}, "ex\xE4mple.net"},
        {"an unknown one keeps the known one", {"dsl.example.net", ""}, "example.net"},
        {"a new one replaces the old", {"a.one.example", "b.two.example"}, "two.example"},
        {"from a dot to none", {"a.one.example", "plain"}, "plain"},
    };
    Seconds t = kT0;
    int guid = 5000;
    for (const auto& c : cases) {
        const std::string id = std::to_string(++guid);
        for (const auto& provider : c.seen) {
            // Minutes apart, so every sighting is written.
            record({set(t, kServerA, {{id, "Host" + id, "81.2.69.160", "DE", provider}})});
            t += 120;
        }
        const auto p = profileOf(id);
        ASSERT_EQ(p.addresses.size(), 1u) << c.what;
        EXPECT_EQ(p.addresses[0].provider, c.kept) << c.what;
    }
    // Shared domains are kept once.
    record({set(t, kServerA, {{"7001", "One", "81.2.69.161", "DE", "x.shared.example"}}),
            set(t, kServerB, {{"7002", "Two", "81.2.69.162", "DE", "y.shared.example"}})});
    EXPECT_EQ(profileOf("7001").addresses.at(0).provider, "shared.example");
    EXPECT_EQ(profileOf("7002").addresses.at(0).provider, "shared.example");
    EXPECT_EQ(rows("SELECT count(*) FROM providers WHERE domain = 'shared.example'"), 1);
}

// IPv4 addresses are kept as numbers; every address must come back as it was seen, and only real
// IPv4 addresses fall into a range.
TEST_F(StoreTest, AddressesComeBackAsTheyWereSeen)
{
    struct Case
    {
        std::string ip;
        bool inRange; // within 10.0.0.0/8
    };
    const Case cases[] = {
        {"10.0.0.1", true},     {"10.255.255.255", true}, {"010.0.0.2", false},
        {"2001:db8::7", false}, {"9.255.255.255", false}, {"11.0.0.0", false},
    };
    int guid = 7000;
    for (const auto& c : cases) {
        const std::string id = std::to_string(++guid);
        record({set(kT0, kServerA, {keyed(id, "Addr" + id, c.ip)})});
    }
    guid = 7000;
    std::size_t inRange = 0;
    for (const auto& c : cases) {
        const auto p = profileOf(std::to_string(++guid));
        ASSERT_EQ(p.addresses.size(), 1u) << c.ip;
        EXPECT_EQ(p.addresses[0].ip, c.ip);
        EXPECT_EQ(p.player.lastIp, c.ip);
        inRange += c.inRange;
    }
    const auto found = find("10.0.0.0/8");
    EXPECT_EQ(found.size(), inRange);
    for (const auto& p : found)
        EXPECT_TRUE(p.lastIp == "10.0.0.1" || p.lastIp == "10.255.255.255") << p.lastIp;
}

TEST_F(StoreTest, KeylessPlayerIsLinkedWhenHeShowsHisGuidOnTheSameServer)
{
    struct Case
    {
        const char* what;
        bool keyedAlreadyKnown; // seen with his GUID elsewhere before
        std::string laterServer;
        std::string laterIp;
        int playersAfter;
    };
    const Case cases[] = {
        {"linked: first GUID", false, kServerA, "81.2.69.160", 1},
        {"merged into the known GUID", true, kServerA, "81.2.69.160", 1},
        {"another address is another man", false, kServerA, "81.2.99.1", 2},
        {"another server is no proof", false, kServerB, "81.2.69.160", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        store = open();
        Seconds t = kT0;
        if (c.keyedAlreadyKnown)
            record({set(t, kServerB, {keyed("555", "Elsewhere", "10.0.0.1")})});
        record({set(t += 60, kServerA, {keyless("Sneaky")}), set(t += 60, kServerA, {}),
                set(t += 60, c.laterServer, {keyed("555", "Sneaky", c.laterIp)})});
        EXPECT_EQ(rows("SELECT count(*) FROM players"), c.playersAfter);
        EXPECT_EQ(find("sneaky").size(), static_cast<std::size_t>(c.playersAfter));
        EXPECT_EQ(rows(kSearchRowsWithoutTheirName), 0);
        const auto byGuid = find("555");
        ASSERT_FALSE(byGuid.empty());
        auto p = store->profile(byGuid.front().id);
        ASSERT_TRUE(p.ok());
        const bool hasKeylessSession =
            std::any_of(p->sessions.begin(), p->sessions.end(), [&](const Session& s) { return s.start == kT0 + 60; });
        EXPECT_EQ(hasKeylessSession, c.playersAfter == 1);
        if (c.playersAfter == 1) {
            // Later sightings without a GUID still land on him.
            record({set(t += 60, kServerA, {keyless("Sneaky")})});
            EXPECT_EQ(rows("SELECT count(*) FROM players"), 1);
        }
    }
}

// The rcon table gives 0 as the GUID of every player without a key: each is still his own man, known
// by name and address.
TEST_F(StoreTest, PlayersWithGuidZeroAreKnownByNameAndAddress)
{
    record({set(kT0, kServerA, {keyed("0", "First", "81.2.69.1"), keyed("0", "Second", "81.2.69.2")}),
            set(kT0 + 60, kServerB, {keyed("000", "Third", "81.2.69.3")})});
    EXPECT_EQ(rows("SELECT count(*) FROM players"), 3);
    EXPECT_EQ(rows("SELECT count(*) FROM players WHERE guid IS NOT NULL"), 0);
    for (const char* name : {"first", "second", "third"}) {
        const auto p = profileOf(name);
        EXPECT_EQ(p.player.guid, "") << name;
        EXPECT_EQ(p.names.size(), 1u) << name;
        EXPECT_EQ(p.addresses.size(), 1u) << name;
    }
    // The same keyless man seen again is still one.
    record({set(kT0 + 120, kServerA, {keyed("0", "First", "81.2.69.1")})});
    EXPECT_EQ(rows("SELECT count(*) FROM players"), 3);
}

TEST_F(StoreTest, SessionsFollowConsecutiveSets)
{
    const Sighting stays = keyed("1", "Stays");
    const Sighting leaves = keyed("2", "Leaves");
    record({
        set(kT0, kServerA, {stays, leaves}), set(kT0 + 30, kServerA, {stays, leaves}),
        set(kT0 + 60, kServerA, {stays}),                   // Leaves ends at kT0 + 30
        set(kT0 + 90, kServerA, {stays, leaves}),           // and comes back
        set(kT0 + 90 + kSessionGap + 1, kServerA, {stays}), // not polled meanwhile: all sessions ended
    });
    const auto s = profileOf("1").sessions;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].start, kT0 + 90 + kSessionGap + 1);
    EXPECT_TRUE(s[0].open);
    EXPECT_EQ(s[1].start, kT0);
    EXPECT_EQ(s[1].end, kT0 + 90);
    EXPECT_FALSE(s[1].open);

    const auto l = profileOf("2").sessions;
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].start, kT0);
    EXPECT_EQ(l[1].end, kT0 + 30);
    EXPECT_EQ(l[0].start, kT0 + 90);
    EXPECT_EQ(l[0].end, kT0 + 90);
    EXPECT_FALSE(l[0].open);
}

// A player's closed sessions are packed in one value; many of them, on several servers, out of order
// of their ends, must all come back, and a damaged value gives what precedes the damage.
TEST_F(StoreTest, ClosedSessionsComeBackFromTheLogEvenWhenItIsDamaged)
{
    const Sighting p = keyed("1", "Roamer");
    Seconds t = kT0;
    // A long session on A overlapping short ones on B; then 40 short sessions alternating servers.
    record({set(t, kServerA, {p}), set(t + 10, kServerB, {p}), set(t + 20, kServerB, {}), set(t + 30, kServerA, {})});
    for (int i = 0; i < 40; ++i) {
        t += 100'000; // more than a day apart: the distances take several bytes
        const std::string& server = i % 2 ? kServerA : kServerB;
        record({set(t, server, {p}), set(t + 60 + i, server, {p}), set(t + 120 + i, server, {})});
    }
    auto sessions = profileOf("roamer").sessions;
    ASSERT_EQ(sessions.size(), 42u);
    EXPECT_EQ(sessions.back().server, kServerA);
    EXPECT_EQ(sessions.back().start, kT0);
    EXPECT_EQ(sessions.back().end, kT0);
    EXPECT_EQ(sessions[sessions.size() - 2].server, kServerB);
    EXPECT_EQ(sessions[sessions.size() - 2].start, kT0 + 10);
    EXPECT_EQ(sessions[sessions.size() - 2].end, kT0 + 10);
    EXPECT_EQ(sessions.front().start, t);
    EXPECT_EQ(sessions.front().end, t + 60 + 39);
    EXPECT_EQ(sessions.front().server, kServerA);
    EXPECT_FALSE(sessions.front().open);
    EXPECT_EQ(rows("SELECT count(*) FROM session_log"), 1);

    // The value cut short in the middle of a session, then a byte that never ends a number.
    store.reset();
    struct Case
    {
        const char* what;
        const char* sql;
        std::size_t read; // of the 42 sessions before, and one more after each case
    };
    const Case cases[] = {
        {"cut short", "UPDATE session_log SET log = substr(log, 1, length(log) - 2)", 41},
        {"a number without end", "UPDATE session_log SET log = log || x'FFFFFFFFFFFFFFFFFFFFFF'", 42},
        {"not a log at all", "UPDATE session_log SET log = 'garbage'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        store = open();
        const auto before = profileOf("roamer").sessions.size();
        EXPECT_EQ(before, c.read);
        // Recording goes on: a new session joins what could be read.
        t += 100'000;
        record({set(t, kServerA, {p}), set(t + 30, kServerA, {})});
        sessions = profileOf("roamer").sessions;
        ASSERT_EQ(sessions.size(), before + 1);
        EXPECT_EQ(sessions.front().start, t);
        EXPECT_EQ(sessions.front().end, t);
        store.reset();
    }
    store = open();
}

TEST_F(StoreTest, OpenSessionsContinueAfterReopeningUnlessTheGapWasLong)
{
    struct Case
    {
        const char* what;
        Seconds polledFor; // before the program ended
        Seconds pause;     // until the next set after the new start
        bool continues;
    };
    const Case cases[] = {
        {"a quick restart", 200, 30, true},
        {"a long pause", 200, kSessionGap + kWriteInterval + 1, false},
    };
    Seconds t = kT0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store = open();
        const Seconds began = t;
        for (; t < began + c.polledFor; t += 10)
            record({set(t, kServerA, {keyed("1", "Stays"), keyed("2", "Leaves")})});
        const Seconds lastSet = t - 10;
        store = open();
        t = lastSet + c.pause;
        record({set(t, kServerA, {keyed("1", "Stays")})});
        const auto s = profileOf("1").sessions;
        ASSERT_FALSE(s.empty());
        EXPECT_TRUE(s[0].open);
        EXPECT_EQ(s[0].start, c.continues ? began : t);
        const auto l = profileOf("2").sessions;
        ASSERT_FALSE(l.empty());
        EXPECT_FALSE(l[0].open);
        EXPECT_EQ(l[0].start, began);
        EXPECT_EQ(l[0].end, lastSet) << "his last set, though not written at once";
        record({set(t += 10, kServerA, {})});
        t += kSessionGap + 1;
    }
}

TEST_F(StoreTest, UnchangedPlayersAreWrittenAtMostOnceAMinute)
{
    const Sighting p = keyed("1", "Steady");
    const std::string state = "SELECT (SELECT last_seen FROM players) || '/' || (SELECT sum(count) FROM names) || "
                              "'/' || (SELECT max(start_time + seconds) FROM open_sessions)";
    const auto snapshot = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, state.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return text;
    };
    record({set(kT0, kServerA, {p})});
    const std::string first = snapshot();
    ASSERT_FALSE(first.empty()) << "the state could not be read";
    // Polled every ten seconds for five minutes.
    Seconds t = kT0;
    for (int i = 1; i <= 30; ++i) {
        t += 10;
        record({set(t, kServerA, {p})});
        if (t - kT0 < kWriteInterval) {
            EXPECT_EQ(snapshot(), first) << "written again after " << t - kT0 << " s";
        }
    }
    auto prof = profileOf("1");
    EXPECT_GT(prof.player.lastSeen, t - kWriteInterval);
    EXPECT_LE(prof.player.lastSeen, t);
    ASSERT_EQ(prof.names.size(), 1u);
    EXPECT_GE(prof.names[0].count, (t - kT0) / kWriteInterval);
    EXPECT_LE(prof.names[0].count, (t - kT0) / kWriteInterval + 1);
    // A new name is written at once.
    record({set(t + 1, kServerA, {keyed("1", "Renamed")})});
    EXPECT_EQ(profileOf("1").player.lastName, "Renamed");
    // His session ends at the last set that had him, even though that one was not written.
    record({set(t + 5, kServerA, {keyed("1", "Renamed")}), set(t + 15, kServerA, {})});
    const auto sessions = profileOf("1").sessions;
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].end, t + 5);
}

TEST(QueryParseTest, TextsGiveTheirKind)
{
    using K = Query::Kind;
    struct Case
    {
        std::string text;
        std::optional<K> kind;
        std::string kept;
    };
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"  \t ", std::nullopt, ""},
        {"  ^1Sneaky ", K::Name, "^1Sneaky"},
        {"1234567", K::Guid, "1234567"},
        {"81.2.69.160", K::Address, "81.2.69.160"},
        {"81.2.", K::AddressPrefix, "81.2."},
        {"81.2.69", K::AddressPrefix, "81.2.69"},
        {"81.", K::AddressPrefix, "81."},
        {"81.2.0.0/16", K::AddressPrefix, "81.2.0.0/16"},
        {"81.2.0.0/33", K::Name, "81.2.0.0/33"},
        {"81.2.300.1", K::Name, "81.2.300.1"},
        {"1.2.3.4.5", K::Name, "1.2.3.4.5"},
        {"Mr.X", K::Name, "Mr.X"},
        {"..", K::Name, ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto q = parseQuery(c.text);
        ASSERT_EQ(q.has_value(), c.kind.has_value());
        if (!q)
            continue;
        EXPECT_EQ(q->kind, *c.kind);
        EXPECT_EQ(q->text, c.kept);
    }
}

TEST(QueryParseTest, AddressQueriesCoverTheirRange)
{
    struct Case
    {
        std::string text;
        std::string first;
        std::string last;
    };
    const Case cases[] = {
        {"81.2.69.160", "81.2.69.160", "81.2.69.160"}, {"81.2.", "81.2.0.0", "81.2.255.255"},
        {"81.2.69", "81.2.69.0", "81.2.69.255"},       {"81.2.70.9/23", "81.2.70.0", "81.2.71.255"},
        {"0.0.0.0/0", "0.0.0.0", "255.255.255.255"},   {"81.2.69.160/32", "81.2.69.160", "81.2.69.160"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto range = addressRange(parseQuery(c.text).value());
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->first, parseIpv4(c.first).value());
        EXPECT_EQ(range->last, parseIpv4(c.last).value());
    }
}

TEST_F(StoreTest, SearchesFindByEveryKindNewestFirst)
{
    record({set(kT0, kServerA,
                {keyed("1111", "^1Dark^7Lord", "81.2.69.160"), keyed("2222", "DARKLORD2", "81.2.70.1"),
                 keyed("3333", "Other", "81.3.1.1"), keyless("Dar^2k\xE4l", "10.1.1.1")}),
            set(kT0 + 60, kServerB, {keyed("2222", "DARKLORD2", "81.2.70.1")})});
    struct Case
    {
        std::string query;
        std::vector<std::string> lastNames; // newest first
    };
    const Case cases[] = {
        {"darklord", {"DARKLORD2", "^1Dark^7Lord"}},
        {"^3dark^5lord", {"DARKLORD2", "^1Dark^7Lord"}},
        {"K\xC4L", {"Dar^2k\xE4l"}},
        {"1111", {"^1Dark^7Lord"}},
        {"2", {"DARKLORD2"}}, // no such GUID, but a name holds the digit
        {"81.2.69.160", {"^1Dark^7Lord"}},
        {"81.2.69.16", {}},
        {"81.2.", {"DARKLORD2", "^1Dark^7Lord"}},
        {"81.2.70", {"DARKLORD2"}},
        {"81.0.0.0/8", {"DARKLORD2", "Other", "^1Dark^7Lord"}}, // the two of one time sorted below
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> names;
        for (const auto& p : find(c.query))
            names.push_back(p.lastName);
        // Equal last-seen times come in no particular order.
        if (c.query == "81.0.0.0/8")
            std::sort(names.begin() + 1, names.end());
        EXPECT_EQ(names, c.lastNames);
    }
    EXPECT_EQ(find("dark", 1).size(), 1u);
}

TEST_F(StoreTest, RangesOfManyAddressesStillGiveTheNewestPlayersFirst)
{
    // Enough players in one range or under one fragment that the search walks the players rather than
    // gathering the matches.
    constexpr int kPlayers = 2500;
    std::vector<ServerPlayers> batch;
    for (int i = 0; i < kPlayers; ++i) {
        const std::string ip = "10.7." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        batch.push_back(set(kT0 + i, "192.0.2.1:" + std::to_string(20000 + i),
                            {keyed(std::to_string(100000 + i), "P" + std::to_string(i), ip)}));
    }
    record(batch);
    struct Case
    {
        std::string query;
        std::size_t limit;
        std::vector<int> players; // newest first
    };
    const Case cases[] = {
        {"10.7.", 3, {2499, 2498, 2497}}, {"10.0.0.0/8", 2, {2499, 2498}},
        {"10.7.0.0/21", 2, {1999, 1998}}, // 10.7.0.0 to 10.7.7.255: the first 2000
        {"10.7.3", 2, {999, 998}},        {"10.7.3.7", 5, {757}},
        {"10.7.3.0/30", 2, {753, 752}},   {"p", 3, {2499, 2498, 2497}},
        {"p249", 3, {2499, 2498, 2497}},  {"100249", 2, {249}}, // the GUID, and no name holds these digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<int> players;
        for (const auto& p : find(c.query, c.limit))
            players.push_back(std::stoi(p.guid) - 100000);
        EXPECT_EQ(players, c.players);
    }
}

TEST_F(StoreTest, ActionsJoinTheirPlayerOnceByGuidOrNameOnHisServer)
{
    record({set(kT0, kServerA, {keyed("1234567", "^3M\xFCller"), keyless("Keyless", "10.0.0.9")})});
    const std::vector<ActionRecord> actions = {
        {"2027-01-15T11:20:31+01:00", kServerB, "B", "Whoever", "1234567", {"clientkick 3"}},
        {"2027-01-15T11:21:00+01:00", kServerA, "A", "^3M\xFCller", "", {"tell 3 stop", "sleep6000"}},
        {"2027-01-15T11:22:00+01:00", kServerB, "B", "Keyless", "", {"clientkick 5"}}, // not his server
        {"2027-01-15T11:23:00+01:00", kServerA, "A", "Keyless", "", {"clientkick 4"}},
        {"2027-01-15T11:24:00+01:00", kServerA, "A", "", "", {"say hello"}},
    };
    ASSERT_TRUE(store->recordActions(actions).ok());
    ASSERT_TRUE(store->recordActions(actions).ok()) << "indexing the same log again";
    EXPECT_EQ(rows("SELECT count(*) FROM actions"), static_cast<std::int64_t>(actions.size()));

    const auto keyedActions = profileOf("1234567").actions;
    ASSERT_EQ(keyedActions.size(), 2u);
    EXPECT_EQ(keyedActions[0], actions[1]); // newest first, lines in order
    EXPECT_EQ(keyedActions[1], actions[0]);
    const auto keylessActions = profileOf("Keyless").actions;
    ASSERT_EQ(keylessActions.size(), 1u);
    EXPECT_EQ(keylessActions[0], actions[3]);
}

TEST_F(StoreTest, SamplesComeBackPerServerSinceATime)
{
    std::vector<ServerSample> samples;
    for (int i = 0; i < 4; ++i) {
        samples.push_back({kT0 + 300 * i, kServerA, i, 20, 40 + i, "mp_carentan", "sd"});
        samples.push_back({kT0 + 300 * i, kServerB, 20 - i, 24, 60, "mp_harbor", "tdm"});
    }
    ASSERT_TRUE(store->recordSamples(samples).ok());
    auto found = store->samples(kServerA, kT0 + 300);
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0], samples[2]);
    EXPECT_EQ((*found)[2], samples[6]);
}

TEST_F(StoreTest, DeletingOnePlayerLeavesTheOthers)
{
    record({set(kT0, kServerA, {keyed("1", "Gone", "81.2.69.1"), keyed("2", "Stays", "81.2.69.2")})});
    ASSERT_TRUE(store
                    ->recordActions({{"2027-01-15T11:20:31+01:00", kServerA, "A", "Gone", "1", {"clientkick 1"}},
                                     {"2027-01-15T11:21:31+01:00", kServerA, "A", "Stays", "2", {"clientkick 2"}}})
                    .ok());
    const auto gone = find("1").front().id;
    ASSERT_TRUE(store->deletePlayer(gone).ok());
    EXPECT_FALSE(store->profile(gone).ok());
    EXPECT_TRUE(find("gone").empty());
    EXPECT_TRUE(find("81.2.69.1").empty());
    for (const char* table : {"names", "name_search", "addresses", "open_sessions", "actions", "players"})
        EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table), 1) << table;
    EXPECT_FALSE(store->deletePlayer(gone).ok()) << "a second time there is nobody";
    // He comes back: a new history, nothing of the old.
    record({set(kT0 + 60, kServerA, {keyed("1", "Gone", "81.2.69.1"), keyed("2", "Stays", "81.2.69.2")})});
    const auto back = profileOf("1");
    EXPECT_EQ(back.sessions.size(), 1u);
    EXPECT_EQ(back.sessions[0].start, kT0 + 60);
}

TEST_F(StoreTest, DeletionThroughAnotherConnectionDoesNotStopTheWriter)
{
    struct Case
    {
        const char* what;
        bool leftBefore; // his session had ended when he was deleted
    };
    for (const Case c : {Case{"deleted while playing", false}, Case{"deleted after leaving", true}}) {
        SCOPED_TRACE(c.what);
        store = open();
        const Seconds t = kT0 + (c.leftBefore ? 100'000 : 0);
        record({set(t, kServerA, {keyed("1", "Gone"), keyed("2", "Other")})});
        if (c.leftBefore)
            record({set(t + 10, kServerA, {keyed("2", "Other")})});
        auto reader = open();
        ASSERT_TRUE(reader->deletePlayer(find("1").front().id).ok());
        record({set(t + kWriteInterval, kServerA, {keyed("1", "Gone"), keyed("2", "Other")})});
        const auto back = profileOf("1");
        ASSERT_EQ(back.sessions.size(), 1u);
        EXPECT_EQ(back.sessions[0].start, t + kWriteInterval);
        ASSERT_TRUE(reader->deletePlayer(back.player.id).ok());
    }
}

TEST_F(StoreTest, PruningRemovesOldRowsInSteps)
{
    const Seconds day = 86400;
    record({set(kT0, kServerA, {keyed("1", "Old"), keyed("2", "Both"), keyed("4", "^1Same"), keyed("5", "Was")}),
            set(kT0 + 60, kServerA, {}),
            set(kT0 + 10 * day, kServerA,
                {keyed("2", "Both"), keyed("3", "New"), keyed("4", "^2Same"), keyed("5", "Now")})});
    ASSERT_TRUE(
        store->recordSamples({{kT0, kServerA, 2, 20, 50, "m", "g"}, {kT0 + 10 * day, kServerA, 2, 20, 50, "m", "g"}})
            .ok());
    const Seconds before = kT0 + 5 * day;
    std::int64_t total = 0;
    int steps = 0;
    for (;;) {
        auto removed = store->prune(before, 2);
        ASSERT_TRUE(removed.ok()) << removed.error();
        ASSERT_LE(*removed, 2);
        if (*removed == 0)
            break;
        total += *removed;
        ++steps;
    }
    EXPECT_GT(steps, 1);
    EXPECT_TRUE(find("old").empty());
    EXPECT_TRUE(find("was").empty()) << "an old name no longer finds him";
    EXPECT_EQ(find("now").size(), 1u);
    EXPECT_EQ(find("same").size(), 1u) << "his newer name of the same searched form still does";
    EXPECT_EQ(rows(kSearchRowsWithoutTheirName), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM samples"), 1);
    const auto both = profileOf("both");
    ASSERT_EQ(both.sessions.size(), 1u);
    EXPECT_EQ(both.sessions[0].start, kT0 + 10 * day);
    EXPECT_EQ(profileOf("new").sessions.size(), 1u);
    // Old sessions (4), old player (1), old names (3: "Old", "^1Same", "Was") and addresses (1: the
    // others' were seen again), one sample.
    EXPECT_EQ(total, 10);
}

TEST_F(StoreTest, APlayerOnlineThroughAPruningIsRecordedOnward)
{
    record({set(kT0, kServerA, {keyed("1", "Online")})});
    // Keeping nothing: his name and address go, he and his open session stay.
    auto removed = store->prune(kT0 + 1, 1000);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(rows("SELECT count(*) FROM names") + rows("SELECT count(*) FROM addresses"), 0);
    record({set(kT0 + kWriteInterval, kServerA, {keyed("1", "Online")})});
    const auto p = profileOf("online");
    ASSERT_EQ(p.names.size(), 1u);
    EXPECT_EQ(p.names[0].firstSeen, kT0 + kWriteInterval);
    EXPECT_EQ(p.names[0].count, 1);
    ASSERT_EQ(p.addresses.size(), 1u);
    EXPECT_EQ(p.addresses[0].count, 1);
    ASSERT_EQ(p.sessions.size(), 1u);
    EXPECT_EQ(p.sessions[0].start, kT0);
    EXPECT_EQ(p.sessions[0].end, kT0 + kWriteInterval);
}

TEST_F(StoreTest, DamagedFileIsKeptAsideAndANewStoreStarted)
{
    struct Case
    {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] =
        {
            {"not a database",
             [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8192, 'x'); }},
            {"a damaged page",
             [&] {
        // Overwrites the middle of the file, where the tables' pages are.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
        f << std::string(4096, '\x5a');
             }},
    };
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store = open();
        std::vector<Sighting> many;
        for (int i = 0; i < 400; ++i)
            many.push_back(
                keyed(std::to_string(1000 + i), "Player" + std::to_string(i), "10.0.1." + std::to_string(i % 250)));
        record({set(kT0, kServerA, many)});
        store.reset();
        // Folds the journal into the file, as closing the last connection does.
        ASSERT_FALSE(fs::exists(file.string() + "-wal") && fs::file_size(file.string() + "-wal") > 0);
        c.damage();
        const std::string damagedBytes = [&] {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        std::string notice;
        store = open(&notice);
        ASSERT_NE(store, nullptr);
        EXPECT_NE(notice.find("damaged"), std::string::npos) << notice;
        const fs::path copy = copies == 0 ? fs::path(file.string() + ".damaged")
                                          : fs::path(file.string() + ".damaged." + std::to_string(copies));
        ++copies;
        ASSERT_TRUE(fs::exists(copy));
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damagedBytes);
        EXPECT_TRUE(find("player").empty()) << "a new, empty store";
        record({set(kT0 + 60, kServerA, {keyed("9", "Fresh")})});
        EXPECT_EQ(find("fresh").size(), 1u);
        store.reset();
        fs::remove(file);
    }
}

TEST_F(StoreTest, AnOlderLayoutIsBroughtUpToDate)
{
    store.reset();
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    // Layout 1: names without their searched form, addresses without their number.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* layout1 = R"sql(
        CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE, last_set INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE players(id INTEGER PRIMARY KEY, guid TEXT UNIQUE, key_name TEXT NOT NULL, key_ip TEXT NOT NULL,
            last_name TEXT NOT NULL, last_ip TEXT NOT NULL, last_server INTEGER REFERENCES servers(id),
            first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);
        CREATE INDEX players_key ON players(key_name, key_ip);
        CREATE INDEX players_last_seen ON players(last_seen);
        CREATE TABLE names(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, name TEXT NOT NULL,
            first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, count INTEGER NOT NULL,
            PRIMARY KEY(player, name)) WITHOUT ROWID;
        CREATE INDEX names_last_seen ON names(last_seen);
        CREATE TABLE addresses(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, ip TEXT NOT NULL,
            country TEXT NOT NULL, provider TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
            count INTEGER NOT NULL, PRIMARY KEY(player, ip)) WITHOUT ROWID;
        CREATE INDEX addresses_last_seen ON addresses(last_seen);
        CREATE TABLE sessions(id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
            server INTEGER NOT NULL REFERENCES servers(id), start_time INTEGER NOT NULL, end_time INTEGER NOT NULL,
            open INTEGER NOT NULL);
        CREATE INDEX sessions_player ON sessions(player, start_time);
        CREATE INDEX sessions_end ON sessions(end_time);
        CREATE INDEX sessions_open ON sessions(server) WHERE open = 1;
        CREATE TABLE actions(id INTEGER PRIMARY KEY, time TEXT NOT NULL, epoch INTEGER NOT NULL, server TEXT NOT NULL,
            server_name TEXT NOT NULL, player TEXT NOT NULL, guid TEXT NOT NULL, lines TEXT NOT NULL);
        CREATE UNIQUE INDEX actions_once ON actions(time, server, player, guid, lines);
        CREATE TABLE samples(server INTEGER NOT NULL REFERENCES servers(id), time INTEGER NOT NULL,
            players INTEGER NOT NULL, max_clients INTEGER NOT NULL, ping INTEGER NOT NULL, map TEXT NOT NULL,
            gametype TEXT NOT NULL, PRIMARY KEY(server, time)) WITHOUT ROWID;
        INSERT INTO servers(id, address, last_set) VALUES(1, '203.0.113.7:28960', 1800000000);
        INSERT INTO players VALUES(7, '4242', '^1Old^7Timer', '81.2.69.160', '^1Old^7Timer', '81.2.69.160', 1,
            1800000000, 1800000000);
        INSERT INTO names VALUES(7, '^1Old^7Timer', 1800000000, 1800000000, 3);
        INSERT INTO addresses VALUES(7, '81.2.69.160', 'DE', 'dsl.example.net', 1800000000, 1800000000, 3);
        INSERT INTO sessions VALUES(1, 7, 1, 1800000000, 1800000000, 1);
        PRAGMA user_version = 1;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, layout1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(rows("PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(find("oldtimer").size(), 1u) << "the names' searched form was filled in";
    EXPECT_EQ(find("81.2.69.0/24").size(), 1u) << "the addresses' numbers were filled in";
    // And the store goes on where the old file stopped: his open session continues.
    record({set(kT0 + 30, kServerA, {keyed("4242", "^1Old^7Timer")})});
    const auto p = profileOf("4242");
    ASSERT_EQ(p.sessions.size(), 1u);
    EXPECT_EQ(p.sessions[0].start, kT0);
    EXPECT_EQ(p.names[0].count, 3);
}

TEST_F(StoreTest, TheLayoutWithWholeReverseNamesIsBroughtUpToDate)
{
    store.reset();
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    // Layout 2: every address row held its whole reverse name; keyed players kept a key as well.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* layout2 = R"sql(
        CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE, last_set INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE players(id INTEGER PRIMARY KEY, guid TEXT UNIQUE, key_name TEXT NOT NULL, key_ip TEXT NOT NULL,
            last_name TEXT NOT NULL, last_ip TEXT NOT NULL, last_server INTEGER REFERENCES servers(id),
            first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, by_name INTEGER NOT NULL DEFAULT 1);
        CREATE INDEX players_key ON players(key_name, key_ip) WHERE by_name = 1;
        CREATE INDEX players_last_seen ON players(last_seen);
        CREATE TABLE names(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, name TEXT NOT NULL,
            plain TEXT NOT NULL DEFAULT '', first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
            count INTEGER NOT NULL, PRIMARY KEY(player, name)) WITHOUT ROWID;
        CREATE INDEX names_plain ON names(plain);
        CREATE TABLE addresses(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, ip TEXT NOT NULL,
            ipnum INTEGER, country TEXT NOT NULL, provider TEXT NOT NULL, first_seen INTEGER NOT NULL,
            last_seen INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(player, ip)) WITHOUT ROWID;
        CREATE INDEX addresses_ipnum ON addresses(ipnum);
        CREATE TABLE sessions(id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
            server INTEGER NOT NULL REFERENCES servers(id), start_time INTEGER NOT NULL, end_time INTEGER NOT NULL,
            open INTEGER NOT NULL);
        CREATE INDEX sessions_player ON sessions(player, start_time);
        CREATE INDEX sessions_open ON sessions(server) WHERE open = 1;
        CREATE TABLE actions(id INTEGER PRIMARY KEY, time TEXT NOT NULL, epoch INTEGER NOT NULL, server TEXT NOT NULL,
            server_name TEXT NOT NULL, player TEXT NOT NULL, guid TEXT NOT NULL, lines TEXT NOT NULL);
        CREATE UNIQUE INDEX actions_once ON actions(time, server, player, guid, lines);
        CREATE INDEX actions_guid ON actions(guid) WHERE guid <> '';
        CREATE INDEX actions_player ON actions(player, server);
        CREATE INDEX actions_epoch ON actions(epoch);
        CREATE TABLE samples(server INTEGER NOT NULL REFERENCES servers(id), time INTEGER NOT NULL,
            players INTEGER NOT NULL, max_clients INTEGER NOT NULL, ping INTEGER NOT NULL, map TEXT NOT NULL,
            gametype TEXT NOT NULL, PRIMARY KEY(server, time)) WITHOUT ROWID;
        INSERT INTO servers(id, address, last_set) VALUES(1, '203.0.113.7:28960', 1800000000);
        INSERT INTO players VALUES(7, '4242', 'Keyed', '81.2.69.160', 'Keyed', '81.2.69.160', 1,
            1800000000, 1800000000, 0);
        INSERT INTO players VALUES(8, NULL, 'Nokey', '81.2.70.9', 'Nokey', '81.2.70.9', 1,
            1800000000, 1800000000, 1);
        INSERT INTO names VALUES(7, 'Keyed', 'KEYED', 1800000000, 1800000000, 3);
        INSERT INTO names VALUES(8, 'Nokey', 'NOKEY', 1800000000, 1800000000, 2);
        INSERT INTO addresses VALUES(7, '81.2.69.160', 1359103392, 'DE', 'dsl.example.net', 1800000000, 1800000000, 3);
        INSERT INTO addresses VALUES(7, '81.2.69.161', 1359103393, 'DE', 'nodot', 1799990000, 1799990000, 1);
        INSERT INTO addresses VALUES(8, '81.2.70.9', 1359103497, 'AT', 'cable.example.net', 1800000000, 1800000000, 2);
        INSERT INTO sessions VALUES(1, 7, 1, 1800000000, 1800000000, 1);
        INSERT INTO sessions VALUES(2, 8, 1, 1800000000, 1800000000, 1);
        PRAGMA user_version = 2;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, layout2, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(rows("PRAGMA user_version"), kSchemaVersion);
    auto keyedOne = profileOf("4242");
    ASSERT_EQ(keyedOne.addresses.size(), 2u);
    EXPECT_EQ(keyedOne.addresses[0].ip, "81.2.69.160");
    EXPECT_EQ(keyedOne.addresses[0].provider, "example.net");
    EXPECT_EQ(keyedOne.addresses[0].count, 3);
    EXPECT_EQ(keyedOne.addresses[1].provider, "nodot");
    EXPECT_EQ(rows("SELECT count(*) FROM providers"), 2)
        << "one domain shared by two names, and the name without a dot";
    EXPECT_EQ(rows("SELECT count(*) FROM players WHERE key_name <> '' AND by_name = 0"), 0);
    EXPECT_EQ(find("81.2.69.161").size(), 1u) << "the address numbers came along";
    const auto nokey = profileOf("nokey");
    ASSERT_EQ(nokey.addresses.size(), 1u);
    EXPECT_EQ(nokey.addresses[0].provider, "example.net");
    EXPECT_EQ(nokey.addresses[0].countryCode, "AT");

    // Both go on where the old file stopped (a minute later, so they are written): the keyless one is
    // still found by his name and address, the keyed one by his GUID, each in his open session.
    record({set(kT0 + 60, kServerA, {keyed("4242", "Keyed"), {"", "Nokey", "81.2.70.9", "AT", "cable.example.net"}})});
    EXPECT_EQ(rows("SELECT count(*) FROM players"), 2);
    EXPECT_EQ(rows("SELECT count(*) FROM open_sessions"), 2);
    EXPECT_EQ(profileOf("nokey").names[0].count, 3);
    keyedOne = profileOf("4242");
    EXPECT_EQ(keyedOne.names[0].count, 4);
    ASSERT_EQ(keyedOne.sessions.size(), 1u);
    EXPECT_EQ(keyedOne.sessions[0].end, kT0 + 60);
    EXPECT_EQ(keyedOne.sessions[0].start, kT0);
    EXPECT_TRUE(keyedOne.sessions[0].open);
}

TEST_F(StoreTest, TheLayoutWithSearchedFormsBesideTheNamesIsBroughtUpToDate)
{
    store.reset();
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    // Layout 3: names with their searched form beside them, players with their last name and address,
    // addresses with their host's label, sessions with their end, samples with texts.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* layout3 = R"sql(
        CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE, last_set INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE players(id INTEGER PRIMARY KEY, guid TEXT UNIQUE, key_name TEXT NOT NULL, key_ip TEXT NOT NULL,
            last_name TEXT NOT NULL, last_ip TEXT NOT NULL, last_server INTEGER REFERENCES servers(id),
            first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, by_name INTEGER NOT NULL DEFAULT 1);
        CREATE INDEX players_key ON players(key_name, key_ip) WHERE by_name = 1;
        CREATE INDEX players_last_seen ON players(last_seen);
        CREATE TABLE names(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, name TEXT NOT NULL,
            plain TEXT NOT NULL DEFAULT '', first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
            count INTEGER NOT NULL, PRIMARY KEY(player, name)) WITHOUT ROWID;
        CREATE INDEX names_plain ON names(plain);
        CREATE TABLE providers(id INTEGER PRIMARY KEY, domain TEXT NOT NULL UNIQUE);
        CREATE TABLE addresses(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, ip NOT NULL,
            country TEXT NOT NULL, host TEXT NOT NULL, provider INTEGER REFERENCES providers(id),
            first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, count INTEGER NOT NULL,
            PRIMARY KEY(player, ip)) WITHOUT ROWID;
        CREATE INDEX addresses_ip ON addresses(ip);
        CREATE TABLE sessions(player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
            start_time INTEGER NOT NULL, server INTEGER NOT NULL REFERENCES servers(id), end_time INTEGER NOT NULL,
            open INTEGER NOT NULL, PRIMARY KEY(player, start_time, server)) WITHOUT ROWID;
        CREATE INDEX sessions_open ON sessions(server) WHERE open = 1;
        CREATE TABLE actions(id INTEGER PRIMARY KEY, time TEXT NOT NULL, epoch INTEGER NOT NULL, server TEXT NOT NULL,
            server_name TEXT NOT NULL, player TEXT NOT NULL, guid TEXT NOT NULL, lines TEXT NOT NULL);
        CREATE UNIQUE INDEX actions_once ON actions(time, server, player, guid, lines);
        CREATE INDEX actions_guid ON actions(guid) WHERE guid <> '';
        CREATE INDEX actions_player ON actions(player, server);
        CREATE INDEX actions_epoch ON actions(epoch);
        CREATE TABLE samples(server INTEGER NOT NULL REFERENCES servers(id), time INTEGER NOT NULL,
            players INTEGER NOT NULL, max_clients INTEGER NOT NULL, ping INTEGER NOT NULL, map TEXT NOT NULL,
            gametype TEXT NOT NULL, PRIMARY KEY(server, time)) WITHOUT ROWID;
        INSERT INTO servers(id, address, last_set) VALUES(1, '203.0.113.7:28960', 1800000000);
        INSERT INTO providers VALUES(3, 'example.net');
        INSERT INTO players VALUES(7, '4242', '', '', '^1Two^7Names', '81.2.69.161', 1, 1799990000, 1800000000, 0);
        INSERT INTO players VALUES(8, NULL, 'Nokey', '81.2.70.9', 'Nokey', '81.2.70.9', 1,
            1800000000, 1800000000, 1);
        INSERT INTO names VALUES(7, '^1Two^7Names', 'TWONAMES', 1799995000, 1800000000, 3);
        INSERT INTO names VALUES(7, 'First', 'FIRST', 1799990000, 1799990100, 2);
        INSERT INTO names VALUES(8, 'Nokey', 'NOKEY', 1800000000, 1800000000, 2);
        INSERT INTO addresses VALUES(7, 1359103393, 'DE', 'dsl', 3, 1799995000, 1800000000, 3);
        INSERT INTO addresses VALUES(7, 1359103392, 'DE', 'nodot', NULL, 1799990000, 1799990100, 1);
        INSERT INTO addresses VALUES(8, 1359103497, 'AT', 'cable', 3, 1800000000, 1800000000, 2);
        INSERT INTO sessions VALUES(7, 1799990000, 1, 1799990100, 0);
        INSERT INTO sessions VALUES(7, 1799995000, 1, 1800000000, 1);
        INSERT INTO sessions VALUES(8, 1800000000, 1, 1800000000, 1);
        INSERT INTO samples VALUES(1, 1799999700, 20, 24, 50, 'mp_toujane', 'sd');
        INSERT INTO samples VALUES(1, 1800000000, 22, 24, 48, 'mp_carentan', 'sd');
        PRAGMA user_version = 3;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, layout3, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(rows("PRAGMA user_version"), kSchemaVersion);
    auto keyedOne = profileOf("twonames");
    EXPECT_EQ(keyedOne.player.guid, "4242");
    EXPECT_EQ(keyedOne.player.lastName, "^1Two^7Names") << "his newest name";
    EXPECT_EQ(keyedOne.player.lastIp, "81.2.69.161") << "his newest address";
    ASSERT_EQ(keyedOne.names.size(), 2u);
    EXPECT_EQ(find("first").size(), 1u) << "both names' searched forms came along";
    ASSERT_EQ(keyedOne.addresses.size(), 2u);
    EXPECT_EQ(keyedOne.addresses[0].provider, "example.net");
    EXPECT_EQ(keyedOne.addresses[1].provider, "nodot") << "a name without a dot becomes its own provider";
    ASSERT_EQ(keyedOne.sessions.size(), 2u);
    EXPECT_EQ(keyedOne.sessions[1].start, 1799990000);
    EXPECT_EQ(keyedOne.sessions[1].end, 1799990100);
    EXPECT_FALSE(keyedOne.sessions[1].open);
    EXPECT_EQ(keyedOne.sessions[0].end, kT0);
    EXPECT_TRUE(keyedOne.sessions[0].open);
    auto samples = store->samples(kServerA, 0);
    ASSERT_TRUE(samples.ok());
    ASSERT_EQ(samples->size(), 2u);
    EXPECT_EQ((*samples)[0], (ServerSample{1799999700, kServerA, 20, 24, 50, "mp_toujane", "sd"}));
    EXPECT_EQ((*samples)[1], (ServerSample{1800000000, kServerA, 22, 24, 48, "mp_carentan", "sd"}));

    // Both go on where the old file stopped: the open sessions continue, the keyless one is still
    // found by his name and address.
    record(
        {set(kT0 + 60, kServerA,
             {keyed("4242", "^1Two^7Names", "81.2.69.161"), {"", "Nokey", "81.2.70.9", "AT", "cable.example.net"}})});
    EXPECT_EQ(rows("SELECT count(*) FROM players"), 2);
    keyedOne = profileOf("4242");
    ASSERT_EQ(keyedOne.sessions.size(), 2u);
    EXPECT_EQ(keyedOne.sessions[0].start, 1799995000);
    EXPECT_EQ(keyedOne.sessions[0].end, kT0 + 60);
    EXPECT_EQ(keyedOne.names[0].count, 4);
    const auto nokey = profileOf("nokey");
    EXPECT_EQ(nokey.names[0].count, 3);
    ASSERT_EQ(nokey.sessions.size(), 1u);
    EXPECT_EQ(nokey.sessions[0].end, kT0 + 60);
}

TEST_F(StoreTest, ANewerLayoutIsRefusedAndLeftAlone)
{
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    auto opened = openSqliteHistory(file);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(rows("PRAGMA user_version"), kSchemaVersion + 1);
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
}

} // namespace
