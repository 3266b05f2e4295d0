// The watch list: which players an entry matches, when a watched player gives an alert, and how the
// store keeps the entries and the alert log (also in a file of the layout before the watch list).
#include "core/Server.h"
#include "history/SqliteHistory.h"
#include "history/SqliteWatchList.h"
#include "history/WatchService.h"
#include "history/WatchMatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>

using namespace korvix;
using namespace korvix::history;
using korvix::test::TempDir;

namespace {

namespace fs = std::filesystem;
using Kind = WatchEntry::Kind;

WatchEntry entry(WatchId id, Kind kind, std::string value, std::string note = {})
{
    return {id, kind, std::move(value), std::move(note), "admin", 1'800'000'000};
}

std::optional<WatchId> matchOne(const WatchEntry& e, const WatchedPlayer& p)
{
    return WatchMatcher({e}).match(p);
}

TEST(WatchMatchTest, RulesOfTheThreeKinds)
{
    struct Case
    {
        Kind kind;
        std::string value;
        WatchedPlayer player;
        bool matches;
    };
    const Case cases[] = {
        // GUID: exactly, never a part of it, never a name that looks like it.
        {Kind::Guid, "1234567", {"1234567", "Any", "1.2.3.4"}, true},
        {Kind::Guid, "1234567", {"12345678", "Any", "1.2.3.4"}, false},
        {Kind::Guid, "1234567", {"", "1234567", "1.2.3.4"}, false},
        // Names without `*`: the whole name, colour codes and case ignored on both sides.
        {Kind::Name, "Cheater", {"", "cheater", ""}, true},
        {Kind::Name, "Cheater", {"", "^1Che^2at^7er", ""}, true},
        {Kind::Name, "^3Ch^4eater", {"", "CHEATER", ""}, true},
        {Kind::Name, "Cheater", {"", "Cheater2", ""}, false},
        {Kind::Name, "Cheater", {"", "xCheater", ""}, false},
        {Kind::Name, "\xC4rger", {"", "^2\xE4RGER", ""}, true}, // Windows-1252 letters in either case
        // `*` at the start, in the middle, at the end; `**` as one.
        {Kind::Name, "*bot", {"", "^1Aim^7Bot", ""}, true},
        {Kind::Name, "*bot", {"", "Botty", ""}, false},
        {Kind::Name, "aim*", {"", "AimBot", ""}, true},
        {Kind::Name, "aim*", {"", "TheAim", ""}, false},
        {Kind::Name, "a*bot", {"", "aimbot", ""}, true},
        {Kind::Name, "a*bot", {"", "abot", ""}, true},
        {Kind::Name, "a*bot", {"", "aimbot2", ""}, false},
        {Kind::Name, "*aim*", {"", "xx^5aim^7yy", ""}, true},
        {Kind::Name, "a**t", {"", "abbbt", ""}, true},
        {Kind::Name, "a**t", {"", "abbbtx", ""}, false},
        {Kind::Name, "*ab*ab*", {"", "xabyab", ""}, true},
        {Kind::Name, "*ab*ab*", {"", "xab", ""}, false},
        {Kind::Name, "*aa", {"", "aaa", ""}, true},       // the step back after a false start
        {Kind::Name, "*x^1y*", {"", "aX^2Yb", ""}, true}, // colour codes inside a pattern's part
        {Kind::Name, "b*", {"", "", ""}, false},          // a player without a name
        // Addresses: one address exactly, or a CIDR range.
        {Kind::Address, "81.2.69.160", {"", "Any", "81.2.69.160"}, true},
        {Kind::Address, "81.2.69.160", {"", "Any", "81.2.69.161"}, false},
        {Kind::Address, "81.2.69.160/32", {"", "Any", "81.2.69.160"}, true},
        {Kind::Address, "81.2.69.160/32", {"", "Any", "81.2.69.161"}, false},
        {Kind::Address, "10.0.0.0/8", {"", "Any", "10.255.1.2"}, true},
        {Kind::Address, "10.0.0.0/8", {"", "Any", "11.0.0.1"}, false},
        {Kind::Address, "10.9.9.9/8", {"", "Any", "10.1.1.1"}, true}, // host bits of the range ignored
        {Kind::Address, "81.2.64.0/20", {"", "Any", "81.2.79.255"}, true},
        {Kind::Address, "81.2.64.0/20", {"", "Any", "81.2.80.0"}, false},
        {Kind::Address, "0.0.0.0/0", {"", "Any", "203.0.113.9"}, true},
        {Kind::Address, "0.0.0.0/0", {"", "Any", ""}, false},
        {Kind::Address, "0.0.0.0/0", {"", "Any", "2001:db8::1"}, false},
        {Kind::Address, "81.2.69.160", {"", "81.2.69.160", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kindWord(c.kind)) + " " + c.value + " / " + c.player.guid + "|" + c.player.name + "|" +
                     c.player.ip);
        ASSERT_FALSE(checkWatchValue(c.kind, c.value).has_value());
        EXPECT_EQ(matchOne(entry(5, c.kind, c.value), c.player).has_value(), c.matches);
    }
}

TEST(WatchMatchTest, ValuesThatCannotBeWatched)
{
    struct Case
    {
        Kind kind;
        std::string value;
    };
    const Case cases[] = {
        {Kind::Guid, ""},
        {Kind::Guid, "12a"},
        {Kind::Guid, " 123"},
        {Kind::Name, ""},
        {Kind::Name, "*"},
        {Kind::Name, "**"},
        {Kind::Name, "^1^2"},
        {Kind::Name, "^1*^7"},
        {Kind::Address, ""},
        {Kind::Address, "10.0.0"},
        {Kind::Address, "10.0.0.0/33"},
        {Kind::Address, "10.0.0.0/"},
        {Kind::Address, "10.0.0.0/a"},
        {Kind::Address, "256.1.1.1"},
        {Kind::Address, "2001:db8::/32"},
        {Kind::Address, "10.0.0.0/008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kindWord(c.kind)) + " '" + c.value + "'");
        EXPECT_TRUE(checkWatchValue(c.kind, c.value).has_value());
        // A list that somehow holds one anyway matches nobody with it.
        EXPECT_FALSE(matchOne(entry(1, c.kind, c.value), {"123", "anybody", "10.0.0.1"}).has_value());
    }
}

TEST(WatchMatchTest, ThePlayerMatchingSeveralEntriesGetsTheOldest)
{
    const WatchMatcher matcher({entry(9, Kind::Name, "*aim*"), entry(4, Kind::Address, "10.0.0.0/8"),
                                entry(7, Kind::Guid, "555"), entry(6, Kind::Name, "aimer"),
                                entry(3, Kind::Address, "10.1.0.0/16"), entry(8, Kind::Name, "*mer")});
    struct Case
    {
        WatchedPlayer player;
        std::optional<WatchId> entry;
    };
    const Case cases[] = {
        {{"555", "aimer", "10.1.2.3"}, 3},
        {{"555", "aimer", "10.2.0.1"}, 4},
        {{"555", "aimer", ""}, 6},
        {{"555", "x", ""}, 7},
        {{"", "gamer", ""}, 8},
        {{"", "xaimx", ""}, 9},
        {{"", "nobody", "11.0.0.1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player.name + "|" + c.player.ip);
        EXPECT_EQ(matcher.match(c.player), c.entry);
    }
    EXPECT_EQ(matcher.entry(8)->value, "*mer");
    EXPECT_EQ(matcher.entry(2), nullptr);
}

// The prefilter by pieces of three letters must not lose a pattern among many that share none.
TEST(WatchMatchTest, ManyPatternsFindTheirOwnNamesOnly)
{
    std::vector<WatchEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(entry(i + 1, Kind::Name, "*[clan" + std::to_string(i) + "]*"));
    entries.push_back(entry(5000, Kind::Name, "x*y")); // too short for a piece
    const WatchMatcher matcher(entries);
    EXPECT_EQ(matcher.match({"", "^1[clan1234]^7Bob", ""}), 1235);
    EXPECT_EQ(matcher.match({"", "[clan19]", ""}), 20);
    EXPECT_EQ(matcher.match({"", "xay", ""}), 5000);
    EXPECT_EQ(matcher.match({"", "cla n1", ""}), std::nullopt);
}

std::vector<WatchedPlayer> players(std::initializer_list<const char*> names)
{
    std::vector<WatchedPlayer> list;
    for (const char* name : names)
        list.push_back({"", name, "192.0.2.1"});
    return list;
}

TEST(WatchTrackerTest, OneAlertPerPlayerAndServerUntilHeLeaves)
{
    WatchTracker tracker;
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector{entry(1, Kind::Name, "bad*")}));
    struct Step
    {
        std::string server;
        std::vector<WatchedPlayer> players;
        std::vector<std::string> alerts;
    };
    const Step steps[] = {
        {"A", players({"Good"}), {}},
        {"A", players({"Good", "BadOne"}), {"BadOne"}},
        {"A", players({"Good", "BadOne"}), {}},          // he stays
        {"A", players({"BadOne", "Good", "Other"}), {}}, // the set changed, he is still there
        {"B", players({"BadOne"}), {"BadOne"}},          // on another server too
        {"A", players({"Good"}), {}},                    // gone from A
        {"A", players({"Good", "^1BadOne"}), {"^1BadOne"}},
        {"A", players({"BadOne", "BadTwo"}), {"BadTwo"}}, // colours changed: the same player
        {"B", players({"BadOne"}), {}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> alerted;
        for (const auto& arrival : tracker.update(steps[i].server, steps[i].players)) {
            EXPECT_EQ(arrival.entry, 1);
            alerted.push_back(arrival.player.name);
        }
        EXPECT_EQ(alerted, steps[i].alerts);
    }
}

TEST(WatchTrackerTest, APlayerIsHimselfByGuidOrByName)
{
    WatchTracker tracker;
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector{
        entry(1, Kind::Guid, "77"), entry(2, Kind::Address, "198.51.100.0/24"), entry(3, Kind::Name, "*bad*")}));
    struct Step
    {
        std::string server;
        std::vector<WatchedPlayer> players;
        std::size_t alerts;
        const char* why;
    };
    const Step steps[] = {
        {"A", {{"77", "First", "192.0.2.1"}}, 1, "keyed"},
        {"A", {{"77", "Renamed", "192.0.2.9"}}, 0, "same GUID under a new name"},
        {"A", {{"77", "Renamed", ""}, {"", "Guest", "198.51.100.4"}}, 1, "keyless, by his address"},
        {"A", {{"77", "Renamed", ""}, {"", "^1Guest", "198.51.100.5"}}, 0, "same name, another address"},
        // First in the status reply without GUID and address, then from the rcon table with them.
        {"B", {{"", "^1Bad^7Boy", ""}}, 1, "status reply"},
        {"B", {{"5555", "^1Bad^7Boy", "203.0.113.1"}}, 0, "rcon table"},
        {"B", {{"5555", "GoodBoy", "203.0.113.1"}}, 0, "renamed away from the pattern: not watched"},
        {"B", {{"5555", "BadAgain", "203.0.113.1"}}, 1, "watched again after he was not"},
        // The games show GUID 0 for every player without a key: two of them are two players.
        {"C", {{"0", "BadOne", "198.51.100.1"}}, 1, "GUID 0"},
        {"C", {{"0", "BadOne", "198.51.100.1"}, {"0", "BadTwo", "198.51.100.2"}}, 1, "another with GUID 0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        EXPECT_EQ(tracker.update(step.server, step.players).size(), step.alerts);
    }
}

TEST(WatchTrackerTest, ANewListAlertsOnWatchedPlayersAlreadyThere)
{
    WatchTracker tracker;
    EXPECT_TRUE(tracker.update("A", players({"Sneaky"})).empty()) << "no list yet";
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector<WatchEntry>{}));
    EXPECT_TRUE(tracker.update("A", players({"Sneaky"})).empty());
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector{entry(3, Kind::Name, "sneaky", "wallhack")}));
    const auto arrivals = tracker.update("A", players({"Sneaky"}));
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].entry, 3);
    EXPECT_EQ(tracker.matcher()->entry(3)->note, "wallhack");
    // Another entry for him while he stays: he was told about already.
    tracker.setMatcher(std::make_shared<WatchMatcher>(
        std::vector{entry(3, Kind::Name, "sneaky"), entry(4, Kind::Address, "192.0.2.1")}));
    EXPECT_TRUE(tracker.update("A", players({"Sneaky"})).empty());
    // His entry removed: no longer watched, so his next appearance under a new entry alerts again.
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector<WatchEntry>{}));
    EXPECT_TRUE(tracker.update("A", players({"Sneaky"})).empty());
    tracker.setMatcher(std::make_shared<WatchMatcher>(std::vector{entry(5, Kind::Name, "sneak*")}));
    EXPECT_EQ(tracker.update("A", players({"Sneaky"})).size(), 1u);
}

class WatchStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { store = open(); }

    std::unique_ptr<PlayerHistory> open()
    {
        auto opened = openSqliteHistory(file);
        EXPECT_TRUE(opened.ok()) << opened.error();
        return opened.ok() ? std::move(opened).value() : nullptr;
    }
    WatchList& watch() { return *store->watchList(); }

    std::int64_t rows(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }

    TempDir dir;
    fs::path file = dir / "history.sqlite";
    std::unique_ptr<PlayerHistory> store;
};

TEST_F(WatchStoreTest, EntriesAreKeptWithTheirNumbersAndSurviveReopening)
{
    ASSERT_NE(store->watchList(), nullptr);
    auto first = watch().addEntry(entry(0, Kind::Name, "^1Che\xE4ter*", "aimbot, see demo"));
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = watch().addEntry(entry(0, Kind::Address, "81.2.0.0/16"));
    ASSERT_TRUE(second.ok());
    EXPECT_GT(second->id, first->id);
    EXPECT_FALSE(watch().addEntry(entry(0, Kind::Name, "**")).ok());
    EXPECT_FALSE(watch().addEntry(entry(0, Kind::Guid, "12x")).ok());

    store = open();
    auto list = watch().entries();
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], *first);
    EXPECT_EQ((*list)[0].value, "^1Che\xE4ter*");
    EXPECT_EQ((*list)[1], *second);

    EXPECT_EQ(watch().removeEntry(first->id), true);
    EXPECT_EQ(watch().removeEntry(first->id), false);
    // A number once given is not given again: the alert log may still name it.
    auto third = watch().addEntry(entry(0, Kind::Guid, "42"));
    ASSERT_TRUE(third.ok());
    EXPECT_GT(third->id, second->id);
    watch().removeEntry(third->id).value();
    auto fourth = watch().addEntry(entry(0, Kind::Guid, "43"));
    EXPECT_GT(fourth->id, third->id);
}

TEST_F(WatchStoreTest, TheAlertLogIsReadNewestFirstAndFollowsTheRetentionAndDeletion)
{
    constexpr Seconds t = 1'800'000'000;
    ASSERT_TRUE(store
                    ->recordPlayers({{t, "203.0.113.7:28960", {{"", "^1Keyless", "10.0.0.5", "", ""}}},
                                     {t, "203.0.113.7:28960", {{"99", "Keyed", "10.0.0.6", "", ""}}}})
                    .ok());
    const WatchAlert alerts[] = {
        {t, 1, "^1Keyless", "", "10.0.0.5", "203.0.113.7:28960"},
        {t + 100, 2, "Keyed", "99", "10.0.0.6", "203.0.113.7:28960"},
        {t + 200, 1, "Ot\xF6her", "", "10.0.0.7", "203.0.113.8:28960"},
        {t + 200, 2, "Keyed", "99", "10.0.0.6", "203.0.113.8:28960"},
    };
    for (const auto& a : alerts)
        ASSERT_TRUE(watch().appendAlert(a).ok());
    auto newest = watch().alerts(3);
    ASSERT_TRUE(newest.ok());
    ASSERT_EQ(newest->size(), 3u);
    EXPECT_EQ((*newest)[0], alerts[3]) << "of two at one time, the later appended first";
    EXPECT_EQ((*newest)[1], alerts[2]);
    EXPECT_EQ((*newest)[2], alerts[1]);

    // A player's deletion takes his alerts along: by GUID, else by his names.
    for (const char* who : {"99", "keyless"}) {
        auto found = store->search(*parseQuery(who), 10);
        ASSERT_EQ(found->size(), 1u) << who;
        ASSERT_TRUE(store->deletePlayer(found->front().id).ok());
    }
    auto left = watch().alerts(10);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ((*left)[0], alerts[2]);
    // The log keeps addresses: the retention removes the old alerts like the rest.
    ASSERT_TRUE(store->prune(t + 150, 1000).ok());
    EXPECT_EQ(watch().alerts(10)->size(), 1u);
    ASSERT_TRUE(store->prune(t + 250, 1000).ok());
    EXPECT_TRUE(watch().alerts(10)->empty());
}

TEST_F(WatchStoreTest, AFileOfTheLayoutBeforeGainsTheWatchListAndKeepsItsRows)
{
    constexpr Seconds t = 1'800'000'000;
    ASSERT_TRUE(
        store->recordPlayers({{t, "203.0.113.7:28960", {{"4242", "^1Old^7Timer", "81.2.69.160", "DE", ""}}}}).ok());
    ASSERT_TRUE(store->recordSamples({{t, "203.0.113.7:28960", 5, 20, 48, "mp_toujane", "sd"}}).ok());
    store.reset();
    // The previous layout is this one without the watch list's tables.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string before = "DROP TABLE watch_entries; DROP TABLE watch_alerts; PRAGMA user_version = " +
                               std::to_string(kSchemaVersion - 1) + ";";
    ASSERT_EQ(sqlite3_exec(db, before.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(rows("PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(store->search(*parseQuery("oldtimer"), 10)->size(), 1u);
    EXPECT_EQ(store->samples("203.0.113.7:28960", 0)->size(), 1u);
    EXPECT_TRUE(watch().entries()->empty());
    auto added = watch().addEntry(entry(0, Kind::Guid, "4242", "old friend"));
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(watch().entries()->size(), 1u);
    EXPECT_TRUE(watch().appendAlert({t, added->id, "Old", "4242", "81.2.69.160", "203.0.113.7:28960"}).ok());
}

// The program's side: the list read on a thread of its own (also after another connection changed
// it), each arrival handed on once and written to the log, a server that did not answer changing
// nothing.
TEST_F(WatchStoreTest, TheServiceReadsTheListAlertsAndLogs)
{
    using namespace std::chrono_literals;
    std::vector<std::string> alerted;
    std::mutex alertedLock;
    WatchService service([this] { return openSqliteWatchList(file); }, {},
                         [&](const std::string& server, const WatchEntry& e, const WatchedPlayer& p) {
        std::lock_guard guard(alertedLock);
        alerted.push_back(server + " " + p.name + " " + e.note);
    },
                         [] { return Seconds(1'800'000'000); }, 20ms);
    ASSERT_TRUE(service.waitForCounts([](const auto& c) { return c.loads >= 1; }, 10s));
    EXPECT_EQ(service.matcher()->size(), 0u);

    ServerSettings settings;
    settings.ip = "203.0.113.7";
    settings.port = 28960;
    Server server(settings);
    const auto poll = [&](bool online, std::vector<std::string> names) {
        server.update([&](ServerState& s) {
            s.status.online = online;
            s.status.players.clear();
            for (const auto& name : names) {
                MergedPlayer p;
                p.name = name;
                p.ip = "192.0.2.1";
                s.status.players.push_back(p);
            }
        });
        service.feed().serverPolled(server);
    };
    poll(true, {"Sneaky"});

    // Added by another connection (the command line): read at the next look.
    ASSERT_TRUE(watch().addEntry(entry(0, Kind::Name, "sneak*", "wallhack")).ok());
    ASSERT_TRUE(service.waitForCounts([](const auto& c) { return c.loads >= 2; }, 10s));
    poll(true, {"Sneaky", "Other"});
    poll(false, {});                   // no answer: nobody left
    poll(true, {"Other", "^1Sneaky"}); // still there
    poll(true, {"Other"});
    poll(true, {"Other", "Sneaky"});
    ASSERT_TRUE(service.waitForCounts([](const auto& c) { return c.alertsLogged >= 2; }, 10s));
    {
        std::lock_guard guard(alertedLock);
        EXPECT_EQ(alerted,
                  (std::vector<std::string>{"203.0.113.7:28960 Sneaky wallhack", "203.0.113.7:28960 Sneaky wallhack"}));
    }
    service.stop();
    auto log = watch().alerts(10);
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[0].player, "Sneaky");
    EXPECT_EQ((*log)[0].server, "203.0.113.7:28960");
    EXPECT_EQ((*log)[0].ip, "192.0.2.1");
    EXPECT_EQ((*log)[0].entry, watch().entries()->front().id);
}

TEST(WatchServiceTest, WithoutAStoreNothingIsWatched)
{
    using namespace std::chrono_literals;
    TempDir dir;
    std::atomic<int> alerts = 0;
    const auto count = [&](const std::string&, const WatchEntry&, const WatchedPlayer&) { ++alerts; };
    const auto clock = [] { return Seconds(0); };
    // The history could not be opened this run; and a file that is not there.
    WatchService notReady([&] { return openSqliteWatchList(dir / "history.sqlite"); },
                          [](const auto&) { return false; }, count, clock);
    WatchService missing([&] { return openSqliteWatchList(dir / "history.sqlite"); }, {}, count, clock);
    for (WatchService* service : {&notReady, &missing}) {
        EXPECT_TRUE(service->waitForCounts([](const auto& c) { return c.failed; }, 10s));
        EXPECT_EQ(service->matcher(), nullptr);
    }
    EXPECT_FALSE(fs::exists(dir / "history.sqlite"));
}

} // namespace
