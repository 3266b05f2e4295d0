// The recorder between the polling workers and the player history, against an in-memory store that
// can be held up, made to fail and asked what it was given.
#include "history/HistoryRecorder.h"
#include "history/PollHistoryFeed.h"
#include "history/SqliteHistory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

using namespace korvix;
using namespace korvix::history;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s; // only how long a broken recorder may take to show it

// What the store received, shared by the test and the store the recorder owns.
struct StoreLog
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ServerPlayers> players;
    std::vector<std::size_t> playerBatches; // sets per recordPlayers call
    std::vector<ServerSample> samples;
    std::vector<ActionRecord> actions;
    std::vector<Seconds> pruneBefore;
    int calls = 0;   // write calls that began
    int entered = 0; // calls waiting at the gate or past it
    // Gate: with `gated`, every write call waits for a permit.
    bool gated = false;
    int permits = 0;
    int failFromCall = 0; // 1-based; 0: never fails
    std::int64_t rowsToPrune = 0;

    template <typename Pred>
    bool waitFor(Pred pred)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kPatience, pred);
    }
    void givePermits(int n)
    {
        {
            std::lock_guard guard(lock);
            permits += n;
        }
        changed.notify_all();
    }
};

class FakeStore : public PlayerHistory
{
public:
    explicit FakeStore(std::shared_ptr<StoreLog> log) : m_log(std::move(log)) { }

    Result<void> recordPlayers(const std::vector<ServerPlayers>& batch) override
    {
        return call([&] {
            m_log->players.insert(m_log->players.end(), batch.begin(), batch.end());
            m_log->playerBatches.push_back(batch.size());
        });
    }
    Result<void> recordSamples(const std::vector<ServerSample>& samples) override
    {
        return call([&] { m_log->samples.insert(m_log->samples.end(), samples.begin(), samples.end()); });
    }
    Result<void> recordActions(const std::vector<ActionRecord>& actions) override
    {
        return call([&] { m_log->actions.insert(m_log->actions.end(), actions.begin(), actions.end()); });
    }
    Result<std::int64_t> prune(Seconds before, std::int64_t maxRows) override
    {
        std::lock_guard guard(m_log->lock);
        m_log->pruneBefore.push_back(before);
        const std::int64_t n = std::min(m_log->rowsToPrune, maxRows);
        m_log->rowsToPrune -= n;
        m_log->changed.notify_all();
        return n;
    }
    Result<void> deletePlayer(PlayerId) override { return Result<void>::failure("not here"); }
    Result<std::vector<PlayerSummary>> search(const Query&, std::size_t) override
    {
        return Result<std::vector<PlayerSummary>>::failure("not here");
    }
    Result<PlayerProfile> profile(PlayerId) override { return Result<PlayerProfile>::failure("not here"); }
    Result<std::vector<ServerSample>> samples(const std::string&, Seconds) override
    {
        return Result<std::vector<ServerSample>>::failure("not here");
    }

private:
    template <typename Keep>
    Result<void> call(Keep keep)
    {
        std::unique_lock guard(m_log->lock);
        const int number = ++m_log->calls;
        ++m_log->entered;
        m_log->changed.notify_all();
        if (m_log->gated) {
            m_log->changed.wait(guard, [this] { return m_log->permits > 0; });
            --m_log->permits;
        }
        if (m_log->failFromCall > 0 && number >= m_log->failFromCall)
            return Result<void>::failure("disk full");
        keep();
        m_log->changed.notify_all();
        return {};
    }

    std::shared_ptr<StoreLog> m_log;
};

Sighting sighting(const std::string& name, const std::string& ip = "81.2.69.1")
{
    return {"1234567", name, ip, "DE", "dsl.example.net"};
}

ServerPlayers set(Seconds time, const std::string& server, std::vector<Sighting> players)
{
    return {time, server, std::move(players)};
}

// Options in which nothing happens by the clock unless a test wants it: the writer takes the queue
// only at the end, no pruning is due.
HistoryRecorder::Options quietOptions()
{
    HistoryRecorder::Options o;
    o.flushInterval = 1h;
    o.firstPruneDelay = std::numeric_limits<Seconds>::max() / 2;
    return o;
}

struct Recording
{
    std::shared_ptr<StoreLog> log = std::make_shared<StoreLog>();
    std::atomic<Seconds> now{1'800'000'000}; // the recorder's clock unless the options bring one
    std::atomic<int> notices{0};
    std::string reason;
    std::unique_ptr<HistoryRecorder> recorder;

    explicit Recording(HistoryRecorder::Options options, std::function<void(StoreLog&)> prepare = {})
    {
        if (prepare)
            prepare(*log);
        if (!options.clock)
            options.clock = [this] { return now.load(); };
        recorder = std::make_unique<HistoryRecorder>(std::make_unique<FakeStore>(log), std::move(options),
                                                     [this](const std::string& why) {
            std::lock_guard guard(log->lock);
            reason = why;
            ++notices;
            log->changed.notify_all();
        });
    }
};

std::vector<Seconds> timesOf(const std::vector<ServerPlayers>& sets, const std::string& server)
{
    std::vector<Seconds> times;
    for (const auto& s : sets) {
        if (s.server == server)
            times.push_back(s.time);
    }
    return times;
}

} // namespace

// --- What reaches the store ---------------------------------------------------------------------

struct SetCase
{
    const char* what;
    std::vector<std::pair<Seconds, std::vector<std::string>>> polls; // time, names
    std::vector<Seconds> handed;
};

TEST(HistoryRecorderSets, UnchangedSetsAreHandedOncePerMinuteAndBeforeEveryChange)
{
    const std::vector<SetCase> cases = {
        {"every change is handed", {{0, {"a"}}, {10, {"a", "b"}}, {20, {"b"}}}, {0, 10, 20}},
        {"an unchanged set waits for the minute",
         {{0, {"a"}}, {10, {"a"}}, {20, {"a"}}, {60, {"a"}}, {70, {"a"}}},
         {0, 60, 70}},
        {"the last unchanged set comes before a change", {{0, {"a"}}, {10, {"a"}}, {25, {"a"}}, {30, {}}}, {0, 25, 30}},
        {"an empty server is a set too", {{0, {}}, {5, {}}, {70, {}}}, {0, 70}},
        {"a name change is a change", {{0, {"a"}}, {3, {"a2"}}}, {0, 3}},
    };
    // The same through the engine's side, which sends a known set as its fingerprint only.
    const auto throughFeed = [](Recording& r, const SetCase& c) {
        ServerSettings settings;
        settings.ip = "10.0.0.1";
        settings.port = 28960;
        Server server(settings);
        PollHistoryFeed feed(*r.recorder);
        for (const auto& poll : c.polls) {
            const auto& names = poll.second;
            server.update([&names](ServerState& s) {
                s.status.online = true;
                s.status.players.clear();
                for (const auto& n : names) {
                    MergedPlayer p;
                    p.name = n;
                    p.guid = "1234567";
                    p.ip = "81.2.69.1";
                    s.status.players.push_back(p);
                }
            });
            r.now = poll.first;
            feed.serverPolled(server);
        }
    };
    for (const bool feed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (feed ? " (through the feed)" : ""));
            auto options = quietOptions();
            Recording r(options);
            if (feed) {
                throughFeed(r, c);
            } else {
                for (const auto& [time, names] : c.polls) {
                    std::vector<Sighting> players;
                    for (const auto& n : names)
                        players.push_back(sighting(n));
                    r.recorder->submit(set(time, "10.0.0.1:28960", players));
                }
            }
            r.recorder->stop();
            EXPECT_EQ(timesOf(r.log->players, "10.0.0.1:28960"), c.handed);
            for (const auto& handed : r.log->players) {
                const auto poll =
                    std::find_if(c.polls.begin(), c.polls.end(), [&](const auto& p) { return p.first == handed.time; });
                ASSERT_NE(poll, c.polls.end());
                EXPECT_EQ(handed.players.size(), poll->second.size()) << "at " << handed.time;
            }
        }
    }
}

TEST(HistoryRecorderSets, AFingerprintTellsSetsApartThatDifferAnywhere)
{
    const std::vector<Sighting> base{{"1", "ab", "c", "DE", "p"}, {"2", "x", "y", "", ""}};
    const std::vector<std::pair<const char*, std::vector<Sighting>>> others = {
        {"a letter moved across a field end", {{"1", "a", "bc", "DE", "p"}, {"2", "x", "y", "", ""}}},
        {"another country", {{"1", "ab", "c", "GB", "p"}, {"2", "x", "y", "", ""}}},
        {"another order", {{"2", "x", "y", "", ""}, {"1", "ab", "c", "DE", "p"}}},
        {"one player less", {{"1", "ab", "c", "DE", "p"}}},
        {"a colour code", {{"1", "^1ab", "c", "DE", "p"}, {"2", "x", "y", "", ""}}},
        {"nobody", {}},
    };
    const auto fingerprint = SetFingerprint::of(base);
    EXPECT_EQ(SetFingerprint::of(base), fingerprint);
    for (const auto& [what, other] : others)
        EXPECT_NE(SetFingerprint::of(other), fingerprint) << what;
}

TEST(HistoryRecorderSets, AFingerprintOfASetTheWriterNeverGotIsIgnored)
{
    Recording r(quietOptions());
    r.recorder->submit(set(0, "A:1", {sighting("a")}));
    const auto other = SetFingerprint::of({sighting("b")});
    r.recorder->submitUnchanged("A:1", 70, other, ServerSample{70, "A:1", 1, 20, 30, "mp_brecourt", "dm"});
    r.recorder->submitUnchanged("B:2", 70, other, ServerSample{70, "B:2", 1, 20, 30, "mp_brecourt", "dm"});
    r.recorder->submitUnchanged("A:1", 80, SetFingerprint::of({sighting("a")}),
                                ServerSample{80, "A:1", 1, 20, 30, "mp_brecourt", "dm"});
    r.recorder->stop();
    EXPECT_EQ(timesOf(r.log->players, "A:1"), (std::vector<Seconds>{0, 80}));
    EXPECT_TRUE(timesOf(r.log->players, "B:2").empty());
    EXPECT_EQ(r.log->samples.size(), 2u) << "the samples still count";
}

TEST(HistoryRecorderSets, ServersAreJudgedApartAndOneBatchIsOneTransaction)
{
    Recording r(quietOptions());
    for (Seconds t = 0; t < 30; t += 10) {
        r.recorder->submit(set(t, "A:1", {sighting("a")}));
        r.recorder->submit(set(t, "B:2", {sighting("b" + std::to_string(t))}));
    }
    r.recorder->stop();
    EXPECT_EQ(timesOf(r.log->players, "A:1"), (std::vector<Seconds>{0, 20}));
    EXPECT_EQ(timesOf(r.log->players, "B:2"), (std::vector<Seconds>{0, 10, 20}));
    ASSERT_EQ(r.log->playerBatches.size(), 1u);
    EXPECT_EQ(r.log->playerBatches[0], r.log->players.size());
    // The store gets the sightings as the poll gave them.
    EXPECT_EQ(r.log->players.front().players.front().provider, "dsl.example.net");
}

TEST(HistoryRecorderSets, OneSampleAServerInFiveMinutes)
{
    const std::vector<std::pair<Seconds, bool>> polls = {{0, true},    {100, false}, {299, false}, {300, true},
                                                         {550, false}, {650, true},  {951, true}};
    Recording r(quietOptions());
    for (const auto& [time, kept] : polls) {
        r.recorder->submit(ServerSample{time, "A:1", 3, 20, 40, "mp_toujane", "tdm"});
        r.recorder->submit(ServerSample{time, "B:2", 1, 16, 50, "mp_carentan", "sd"});
    }
    r.recorder->stop();
    std::vector<Seconds> expected;
    for (const auto& [time, kept] : polls) {
        if (kept)
            expected.push_back(time);
    }
    std::vector<Seconds> a;
    std::vector<Seconds> b;
    for (const auto& s : r.log->samples)
        (s.server == "A:1" ? a : b).push_back(s.time);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

TEST(HistoryRecorderSets, ActionsOfTheLogAndOfTheRunAreHanded)
{
    test::TempDir dir;
    const ActionLog log(dir / "actions.log");
    std::vector<ActionRecord> old;
    for (int i = 0; i < 3; ++i) {
        old.push_back({"2026-12-15T11:20:3" + std::to_string(i) + "+01:00",
                       "1.2.3.4:28960",
                       "Srv",
                       "Bad^1Guy",
                       "555",
                       {"clientkick " + std::to_string(i)}});
        ASSERT_TRUE(log.append(old.back()));
    }
    auto options = quietOptions();
    options.actionLog = log.file();
    Recording r(options);
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->actions.size() == old.size(); }));
    const ActionRecord now{"2027-01-04T10:00:00+01:00", "1.2.3.4:28960", "Srv", "Other", "", {"banclient 3"}};
    r.recorder->submit(now);
    r.recorder->stop();
    auto expected = old;
    expected.push_back(now);
    EXPECT_EQ(r.log->actions, expected);
}

// With the real store: the log is indexed at the start, read on while it grows (the command line
// logs into it while the program runs), and never read twice, so that the actions of a player whose
// history was deleted do not come back with the next start.
TEST(HistoryRecorderSets, TheActionLogIsReadOnAsItGrowsAndNeverTwice)
{
    test::TempDir dir;
    const auto file = dir / "history.sqlite";
    const ActionLog log(dir / "actions.log");
    const auto action = [](int n, const std::string& guid) {
        return ActionRecord{"2027-01-04T10:0" + std::to_string(n) + ":00+01:00",
                            "1.2.3.4:28960",
                            "Srv",
                            "Player" + guid,
                            guid,
                            {"clientkick " + std::to_string(n)}};
    };
    const auto openStore = [&] {
        auto store = openSqliteHistory(file);
        EXPECT_TRUE(store.ok()) << store.error();
        return std::move(store).value();
    };
    constexpr Seconds t0 = 1'798'000'000;
    ASSERT_TRUE(openStore()->recordPlayers({{t0, "1.2.3.4:28960", {{"555", "Player555", "81.2.69.1", "DE", ""}}}}));
    ASSERT_TRUE(log.append(action(0, "555")));
    ASSERT_TRUE(log.append(action(1, "777")));

    auto options = quietOptions();
    options.flushInterval = 10ms;
    options.actionLogInterval = 0ms;
    options.actionLog = log.file();
    options.clock = [] { return t0 + 60; };
    const auto recorder = [&] {
        return std::make_unique<HistoryRecorder>(
            [&](std::string*) -> Result<std::unique_ptr<PlayerHistory>> { return openSqliteHistory(file); }, options);
    };
    const auto actionsHanded = [](HistoryRecorder& r, std::uint64_t n) {
        return r.waitForCounts([n](const HistoryRecorder::Counts& c) { return c.actions >= n; }, kPatience);
    };
    auto first = recorder();
    ASSERT_TRUE(actionsHanded(*first, 2));
    ASSERT_TRUE(log.append(action(2, "555"))); // by the command line, meanwhile
    ASSERT_TRUE(actionsHanded(*first, 3));
    first->stop();
    EXPECT_EQ(first->counts().actions, 3u);
    first.reset();

    auto store = openStore();
    auto found = store->search({Query::Kind::Guid, "555"}, 10);
    ASSERT_TRUE(found.ok() && found->size() == 1u);
    auto profile = store->profile(found->front().id);
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile->actions.size(), 2u);
    ASSERT_TRUE(store->deletePlayer(found->front().id).ok());
    store.reset();

    auto second = recorder();
    ASSERT_TRUE(log.append(action(3, "777")));
    ASSERT_TRUE(actionsHanded(*second, 1));
    second->stop();
    EXPECT_EQ(second->counts().actions, 1u) << "only what came since";
    second.reset();

    // He comes back: nothing of the deleted history is his again.
    store = openStore();
    ASSERT_TRUE(store->recordPlayers({{t0 + 120, "1.2.3.4:28960", {{"555", "Player555", "81.2.69.1", "DE", ""}}}}));
    found = store->search({Query::Kind::Guid, "555"}, 10);
    ASSERT_TRUE(found.ok() && found->size() == 1u);
    profile = store->profile(found->front().id);
    ASSERT_TRUE(profile.ok());
    EXPECT_TRUE(profile->actions.empty());
}

// --- The workers never wait -------------------------------------------------------------------

TEST(HistoryRecorderConcurrency, SubmittingNeverWaitsForAHeldUpStoreAndAFullQueueDropsTheOldest)
{
    auto options = quietOptions();
    options.flushInterval = 1ms;
    options.queueCapacity = 8;
    Recording r(options, [](StoreLog& log) { log.gated = true; });
    r.recorder->submit(set(0, "first:1", {}));
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->entered == 1; })); // the writer is held in the store

    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    auto submitted = std::async(std::launch::async, [&] {
        std::vector<std::thread> workers;
        for (int w = 0; w < kThreads; ++w) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < kEach; ++i)
                    r.recorder->submit(set(i, "w" + std::to_string(w) + ":1", {sighting("p" + std::to_string(i))}));
            });
        }
        for (auto& t : workers)
            t.join();
    });
    ASSERT_EQ(submitted.wait_for(kPatience), std::future_status::ready) << "a worker waited for the store";
    // One more from one thread, so that the newest entries are known.
    for (int i = 0; i < 8; ++i)
        r.recorder->submit(set(1000 + i, "last:1", {sighting("q" + std::to_string(i))}));
    const auto counts = r.recorder->counts();
    EXPECT_EQ(counts.queued, 1u + kThreads * kEach + 8);
    EXPECT_EQ(counts.dropped, static_cast<std::uint64_t>(kThreads * kEach));

    r.log->givePermits(1'000'000);
    r.recorder->stop();
    EXPECT_EQ(timesOf(r.log->players, "last:1"),
              (std::vector<Seconds>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}));
    EXPECT_EQ(r.log->players.size(), 9u);
}

TEST(HistoryRecorderConcurrency, TheEndWaitsOnlyForTheRunningWriteAndDropsTheRest)
{
    // The writer takes the queue only when asked: once for the first write, then at the end.
    auto options = quietOptions();
    options.endWait = 0ms;
    Recording r(options, [](StoreLog& log) { log.gated = true; });
    r.recorder->submit(set(0, "A:1", {sighting("a")}));
    r.recorder->flush();
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->entered == 1; }));
    for (int i = 1; i <= 100; ++i)
        r.recorder->submit(set(i, "A:1", {sighting("a" + std::to_string(i))}));

    auto stopped = std::async(std::launch::async, [&] { r.recorder->stop(); });
    r.log->givePermits(1); // the running write may end; nothing else may start
    const bool ended = stopped.wait_for(kPatience) == std::future_status::ready;
    r.log->givePermits(1'000'000); // lets a wrong recorder end, so that the test can report it
    ASSERT_TRUE(ended) << "the end waited for what was queued";
    EXPECT_EQ(r.log->calls, 1);
    EXPECT_EQ(r.recorder->counts().dropped, 100u);
    // Nothing is taken after the end.
    r.recorder->submit(set(200, "A:1", {}));
    EXPECT_EQ(r.recorder->counts().queued, 101u);
}

TEST(HistoryRecorderConcurrency, AFailingStoreStopsRecordingAndIsToldOnce)
{
    auto options = quietOptions();
    options.flushInterval = 1ms;
    Recording r(options, [](StoreLog& log) { log.failFromCall = 2; });
    r.recorder->submit(set(0, "A:1", {sighting("a")}));
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->players.size() == 1; }));
    r.recorder->submit(set(1, "A:1", {sighting("b")}));
    ASSERT_TRUE(r.log->waitFor([&] { return r.notices.load() == 1; }));
    EXPECT_FALSE(r.recorder->recording());
    for (int i = 2; i < 50; ++i) {
        r.recorder->submit(set(i, "A:1", {sighting("c" + std::to_string(i))}));
        r.recorder->submit(ServerSample{i, "A:1", 1, 20, 30, "mp_dawnville", "dm"});
    }
    r.recorder->stop();
    EXPECT_EQ(r.notices.load(), 1);
    EXPECT_EQ(r.reason, "disk full");
    EXPECT_EQ(r.log->calls, 2) << "the store was used after it failed";
    EXPECT_TRUE(r.recorder->counts().failed);
}

TEST(HistoryRecorderConcurrency, TheWriterOpensTheStoreAndTellsWhatOpeningFound)
{
    struct Case
    {
        const char* what;
        bool opens;
        std::string notice;
        std::vector<std::pair<bool, std::string>> told;
        std::size_t sets;
    };
    const std::vector<Case> cases = {
        {"a plain open", true, "", {}, 1},
        {"a damaged file kept aside",
         true,
         "kept as history.sqlite.damaged",
         {{true, "kept as history.sqlite.damaged"}},
         1},
        {"no store", false, "", {{false, "unable to open"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<StoreLog>();
        std::mutex lock;
        std::vector<std::pair<bool, std::string>> told;
        int failures = 0;
        auto options = quietOptions();
        options.clock = [] { return Seconds{1'800'000'000}; };
        HistoryRecorder recorder(
            [&](std::string* notice) -> Result<std::unique_ptr<PlayerHistory>> {
                *notice = c.notice;
                if (!c.opens)
                    return Result<std::unique_ptr<PlayerHistory>>::failure("unable to open");
                return std::unique_ptr<PlayerHistory>(std::make_unique<FakeStore>(log));
            },
            options, [&](const std::string&) { ++failures; },
            [&](bool opened, const std::string& text) {
            std::lock_guard guard(lock);
            told.emplace_back(opened, text);
            });
        // Queued before the store is open, written once it is.
        recorder.submit(set(1, "A:1", {sighting("a")}));
        recorder.stop();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(failures, 0) << "not opening is no failure of a write";
        EXPECT_EQ(log->players.size(), c.sets);
        EXPECT_EQ(recorder.counts().failed, !c.opens);
        EXPECT_EQ(recorder.counts().storeOpen, c.opens);
    }
}

// --- Retention --------------------------------------------------------------------------------

TEST(HistoryRecorderRetention, PruningRunsInStepsUntilNothingOldIsLeft)
{
    constexpr Seconds kNow = 1'800'000'000;
    constexpr Seconds kDay = 86400;
    struct Case
    {
        const char* what;
        int days;
        std::int64_t rows;
        std::vector<Seconds> before; // one per step
    };
    const std::vector<Case> cases = {
        {"90 days in three steps", 90, 2500, {kNow - 90 * kDay, kNow - 90 * kDay, kNow - 90 * kDay}},
        {"a step that removes exactly the step size is not the last", 7, 1000, {kNow - 7 * kDay, kNow - 7 * kDay}},
        {"keep nothing: everything goes", 0, 10, {std::numeric_limits<Seconds>::max()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = quietOptions();
        options.flushInterval = 1ms;
        options.firstPruneDelay = 0;
        options.retentionDays = c.days;
        Recording r(options, [&](StoreLog& log) { log.rowsToPrune = c.rows; });
        ASSERT_TRUE(r.log->waitFor([&] { return r.log->pruneBefore.size() == c.before.size(); }));
        r.recorder->submit(set(kNow, "A:1", {sighting("a")}));
        r.recorder->stop();
        EXPECT_EQ(r.log->pruneBefore, c.before); // and no step more: the next day is not here yet
        EXPECT_EQ(r.recorder->counts().pruned, c.rows);
        EXPECT_EQ(r.log->players.size(), c.days > 0 ? 1u : 0u) << "keeping nothing records nothing";
    }
}

TEST(HistoryRecorderRetention, ANewSettingPrunesAtOnceAndTheNextDayAgain)
{
    constexpr Seconds kStart = 1'800'000'000;
    std::atomic<Seconds> now{kStart};
    auto options = quietOptions();
    options.flushInterval = 1ms;
    options.firstPruneDelay = 60;
    options.clock = [&now] { return now.load(); };
    Recording r(options);
    r.recorder->setRetentionDays(30);
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->pruneBefore.size() == 1; }));
    EXPECT_EQ(r.log->pruneBefore[0], kStart - 30 * 86400);
    now = kStart + 86400;
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->pruneBefore.size() == 2; }));
    EXPECT_EQ(r.log->pruneBefore[1], kStart + 86400 - 30 * 86400);
    r.recorder->setRetentionDays(0);
    EXPECT_FALSE(r.recorder->recording());
    ASSERT_TRUE(r.log->waitFor([&] { return r.log->pruneBefore.size() == 3; }));
    EXPECT_EQ(r.log->pruneBefore[2], std::numeric_limits<Seconds>::max());
    r.recorder->stop();
}

// --- The engine's side ------------------------------------------------------------------------

TEST(HistoryRecorderFeed, APollGivesTheMergedSetAndASample)
{
    struct Case
    {
        const char* what;
        bool online;
        std::size_t sets;
        ServerSample sample;
    };
    const std::vector<Case> cases = {
        {"an answering server", true, 1, {1'800'000'000, "10.1.2.3:28961", 2, 24, 48, "mp_harbor", "ctf"}},
        {"a silent server: a sample, no set", false, 0, {1'800'000'000, "10.1.2.3:28961", 0, 0, 999, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings settings;
        settings.ip = "10.1.2.3";
        settings.port = 28961;
        Server server(settings);
        server.update([&](ServerState& s) {
            s.status.online = c.online;
            s.status.ping = c.online ? 48 : 999;
            s.status.maxClients = 24;
            s.status.mapName = "mp_harbor";
            s.status.gametype = "ctf";
            MergedPlayer p;
            p.name = "^1Red";
            p.guid = "4711";
            p.ip = "81.2.69.160";
            p.address = "81.2.69.160:28960";
            p.countryCode = "GB";
            p.provider = "host.example.org";
            s.status.players.push_back(p);
            p.name = "Keyless";
            p.guid.clear();
            p.ip.clear();
            s.status.players.push_back(p);
        });
        Recording r(quietOptions());
        PollHistoryFeed feed(*r.recorder);
        feed.serverPolled(server);
        r.recorder->stop();
        ASSERT_EQ(r.log->players.size(), c.sets);
        if (c.sets) {
            const ServerPlayers& got = r.log->players[0];
            EXPECT_EQ(got.server, "10.1.2.3:28961");
            EXPECT_EQ(got.time, c.sample.time);
            ASSERT_EQ(got.players.size(), 2u);
            const Sighting& red = got.players[0];
            const std::vector<std::string> fields{red.guid, red.name, red.ip, red.countryCode, red.provider};
            EXPECT_EQ(fields, (std::vector<std::string>{"4711", "^1Red", "81.2.69.160", "GB", "host.example.org"}));
            EXPECT_EQ(got.players[1].name, "Keyless");
            EXPECT_TRUE(got.players[1].guid.empty());
        }
        EXPECT_EQ(r.log->samples, std::vector<ServerSample>{c.sample});
    }
}
