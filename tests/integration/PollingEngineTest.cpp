// The sixty workers against a farm of simulated servers.
#include "core/PollingEngine.h"
#include "identity/NameService.h"
#include "FakeDnsServer.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace korvix;
namespace ts = korvix::testserver;
using namespace std::chrono_literals;

namespace {

// The same password goes to the simulated server and, when rcon is wanted, to the matching Server
// in the list, so the two agree.
constexpr const char* kPassword = "poll-pw";

PollTiming fastTiming()
{
    PollTiming t;
    t.cycleSleepMs = 150;
    t.rotationSleepMs = 150;
    t.cycleJitterMs = 20;
    t.idleSleepMs = 20;
    t.pausedSleepMs = 50;
    t.statusRetryPauseMs = 50;
    t.exchange.pacingMs = 600;
    t.exchange.replyTimeoutMs = 300;
    t.exchange.maxAttempts = 3;
    t.exchange.statusDrainMs = 20;
    t.exchange.listingSecondMs = 100;
    return t;
}

// The guid follows from the length of the name: "P0x1" has four characters and gets 100004. Names
// of equal length share a guid, so it cannot tell two players apart. The length is read from
// p.name because the parameter has already been moved from.
ts::Player player(std::string name)
{
    ts::Player p;
    p.name = std::move(name);
    p.guid = 100000 + static_cast<int>(p.name.size());
    return p;
}

class PollingEngineTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the engine goes before the server list and the
    // farm that its workers use.
    ts::ServerFarm farm;
    ServerList servers;
    std::unique_ptr<PollingEngine> engine;

    // Adds each server to the farm and to the list in the same step, so one index means the same
    // server in both; the tests rely on this. With rcon set to false the simulated server still
    // has a password, but the engine's Server does not know it.
    void addServers(int n, bool rcon = true, int players = 2)
    {
        for (int i = 0; i < n; ++i) {
            ts::ServerConfig c;
            c.hostname = "Server " + std::to_string(i);
            c.rconPassword = kPassword;
            for (int p = 0; p < players; ++p)
                c.players.push_back(player("P" + std::to_string(i) + "x" + std::to_string(p)));
            auto& game = farm.addServer(c);
            ServerSettings settings;
            settings.ip = "127.0.0.1";
            settings.port = game.port();
            if (rcon)
                settings.rconPassword = kPassword;
            servers.append(std::make_shared<Server>(std::move(settings)));
        }
    }

    // Call this after addServers: it publishes the list as it stands. The farm runs before the
    // engine so that the first requests find servers that answer, and the list is published before
    // the workers start. The tests choose a poll policy afterwards.
    void startEngine(PollTiming timing = fastTiming(), PlayerLookups lookups = {})
    {
        farm.start();
        engine = std::make_unique<PollingEngine>(std::move(lookups), timing);
        engine->publish(servers);
        engine->start();
    }

    void showAll()
    {
        std::vector<int> all;
        for (std::size_t i = 0; i < servers.count(); ++i)
            all.push_back(static_cast<int>(i));
        engine->visibleServers().assign(all);
    }

    // Copies the commands in log order whatever their outcome: the server also logs rcon requests
    // that it gated or left unanswered.
    std::vector<std::string> commandsOf(int server) const
    {
        std::vector<std::string> out;
        for (const auto& e : farm.server(static_cast<std::size_t>(server)).rconLog())
            out.push_back(e.command);
        return out;
    }

    // rfind with position 0 can match only at the start of the line, so this counts prefixes:
    // "say" matches "say hello" but not "tell 0 say".
    static int count(const std::vector<std::string>& lines, std::string_view prefix)
    {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

// With 70 servers and 59 polled entries, eleven must be left out. In text order the list runs 0,
// 1, 10 to 19, 2, 20 to 29 and so on, and the 59th entry is "61". So 62 to 69 and then 7, 8 and 9
// get no request.
TEST_F(PollingEngineTest, AllVisiblePollsTheFirst59InTextOrderEachEveryCycle)
{
    addServers(70, false, 0);
    PollTiming timing; // the real cycle
    timing.exchange.statusDrainMs = 200;
    startEngine(timing);
    showAll();
    engine->fillPollSlots(PollPolicy::AllVisible);
    const auto entries = engine->visibleServers().entries();
    ASSERT_EQ(entries.size(), 70u);
    EXPECT_EQ(entries[1], "1");
    EXPECT_EQ(entries[2], "10") << "sorted as text";
    std::vector<bool> polled(70, false);
    for (std::size_t k = 0; k < 59; ++k)
        polled[std::stoul(entries[k])] = true;

    auto& probe = farm.server(std::stoul(entries[0]));
    ASSERT_TRUE(probe.waitForGetstatusCount(1, 4s));
    // The clock is read after the wait has returned, so a late wake-up here makes the measured gap
    // shorter than the real one.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(probe.waitForGetstatusCount(2, 4s));
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first).count();
    EXPECT_GE(gap, 2200) << "a server is never polled faster than the cycle's pause";

    // This wait has to come before the check for zero requests. Once each polled server has been
    // asked twice, a server that was wrongly included would have had its turn as well.
    for (std::size_t i = 0; i < 70; ++i) {
        if (polled[i]) {
            EXPECT_TRUE(farm.server(i).waitForGetstatusCount(2, 4s)) << i;
        }
    }
    for (std::size_t i = 0; i < 70; ++i) {
        if (!polled[i]) {
            EXPECT_EQ(farm.server(i).getstatusCount(), 0u) << i;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // addServers sets no name in the settings, so the expected name can only have come from
        // the server's reply.
        const ServerState st = servers.at(std::stoul(entries[i]))->snapshot();
        EXPECT_TRUE(st.status.online);
        EXPECT_EQ(st.settings.name, "Server " + entries[i]);
    }
}

TEST_F(PollingEngineTest, SelectedOnlyAndTwoAtATime)
{
    addServers(5, false, 0);
    startEngine();
    showAll();
    engine->setSelectedIndex(3);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    // Three polls of the selected server give the other four time to receive a request they should
    // not get.
    ASSERT_TRUE(farm.server(3).waitForGetstatusCount(3, 3s));
    for (std::size_t i : {0u, 1u, 2u, 4u})
        EXPECT_EQ(farm.server(i).getstatusCount(), 0u) << i;

    engine->fillPollSlots(PollPolicy::TwoAtATime);
    // The rotating slot visits the four unselected servers in turn.
    for (std::size_t i : {0u, 1u, 2u, 4u})
        EXPECT_TRUE(farm.server(i).waitForGetstatusCount(2, 5s)) << i;
    // The count is taken after the rotation has made its visits, so two further polls show that
    // the selected server is still served alongside it.
    const auto selected = farm.server(3).getstatusCount();
    EXPECT_TRUE(farm.server(3).waitForGetstatusCount(selected + 2, 3s)) << "slot 0 keeps polling the selected one";

    // No policy chosen: the slots stay as they were.
    engine->fillPollSlots(PollPolicy::None);
    EXPECT_EQ(engine->pollSlot(1), PollingEngine::kRotation);
}

// Needs neither farm nor engine: the choice depends on the visible list, the caller's cursor and
// the selected index.
TEST_F(PollingEngineTest, RotationChoiceRules)
{
    VisibleServers v;
    std::size_t cursor = 0;
    // -1 means there is nothing to rotate to. That holds for an empty list and also for a single
    // entry, even when that entry is not the selected server.
    EXPECT_EQ(v.rotationChoice(cursor, 0), -1);
    v.assign({4});
    EXPECT_EQ(v.rotationChoice(cursor, 0), -1);
    v.assign({4, 7});
    EXPECT_EQ(v.rotationChoice(cursor, 4), 7);
    EXPECT_EQ(v.rotationChoice(cursor, 7), 4);
    EXPECT_EQ(v.rotationChoice(cursor, 1), 7) << "neither selected: the second entry";
    v.assign({0, 1, 2, 3, 4});
    // The cursor carries the position from call to call, so it is reset after the calls above.
    // From 0 the walk gives 1, steps over the selected 2 to 3, goes on to 4 and wraps to 0; eight
    // calls make two rounds.
    cursor = 0;
    std::vector<int> visits;
    for (int i = 0; i < 8; ++i)
        visits.push_back(v.rotationChoice(cursor, 2));
    EXPECT_EQ(visits, (std::vector<int>{1, 3, 4, 0, 1, 3, 4, 0}));
}

TEST_F(PollingEngineTest, NewPlayerNameFetchesTheRconTableOnce)
{
    addServers(1);
    startEngine();
    engine->setSelectedIndex(0);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    auto& game = farm.server(0);
    // By the fourth poll several cycles have passed, so a table fetched in each cycle would show
    // up as more than one "status".
    ASSERT_TRUE(game.waitForGetstatusCount(4, 5s));
    auto cmds = commandsOf(0);
    EXPECT_EQ(count(cmds, "status"), 1) << "one fetch for the first names, none for unchanged ones";
    EXPECT_EQ(count(cmds, "dir maps/mp"), 1);
    {
        const ServerStatus st = servers.at(0)->snapshot().status;
        ASSERT_EQ(st.players.size(), 2u);
        // Both names, "P0x0" and "P0x1", have four characters, hence the same guid. The getstatus
        // reply carries score, ping and name, so a guid here shows that the rcon table was merged
        // in.
        EXPECT_EQ(st.players[0].guid, std::to_string(100000 + 4));
        EXPECT_FALSE(st.mapList.empty());
    }
    game.addPlayer(player("Newcomer"));
    // Read after the player has joined, so the polls counted from here on can see the new name.
    // Waiting for three leaves the cycle that first notices it time to fetch the table.
    const auto before = game.getstatusCount();
    ASSERT_TRUE(game.waitForGetstatusCount(before + 3, 5s));
    cmds = commandsOf(0);
    EXPECT_EQ(count(cmds, "status"), 2);
    const auto s = servers.at(0);
    EXPECT_EQ(s->read([](const ServerState& st) { return st.status.players.size(); }), 3u);
}

// Without players there are no new names to look up, so the map list is the rcon command to
// expect, once for each time the server comes online.
TEST_F(PollingEngineTest, ServerBackOnlineGetsItsMapListAgain)
{
    addServers(1, true, 0);
    startEngine();
    engine->setSelectedIndex(0);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    auto& game = farm.server(0);
    ASSERT_TRUE(game.waitForRconLog(1, 5s));
    game.setSilent(true);
    const auto s = servers.at(0);
    // Watches the engine's own state rather than the farm, for up to 100 times 50 ms, or five
    // seconds. The silence must last until the engine has marked the server offline; otherwise
    // there would be no return to react to.
    const auto wentOffline = [&] {
        for (int i = 0; i < 100; ++i) {
            if (s->read([](const ServerState& st) { return !st.status.online && st.status.ping == 999; }))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    ASSERT_TRUE(wentOffline());
    game.setSilent(false);
    ASSERT_TRUE(game.waitForRconLog(2, 5s));
    EXPECT_EQ(count(commandsOf(0), "dir maps/mp"), 2);
}

TEST_F(PollingEngineTest, QueuedCommandsArriveInOrderWithThePause)
{
    addServers(2, true, 1);
    startEngine();
    engine->setSelectedIndex(1);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    auto& game = farm.server(1);
    // The first cycle's rcon part: the map list and, for the new names, the player table.
    ASSERT_TRUE(game.waitForRconLog(2, 5s));
    // Log entries from this position on belong to the queued commands. The names do not change
    // before the kick, so no further table fetch should come in between.
    const auto logged = game.rconLog().size();
    engine->queueCommand(1, "tell 0 ^9Kor^4vix: ^1reason");
    // The engine carries out this line itself as a pause of 1000 ms. It never reaches the server,
    // which is why the kick is expected directly after the tell.
    engine->queueCommand(1, "sleep1000");
    engine->queueCommand(1, "clientkick 0");
    engine->queueCommand(0, "say to the other server");
    // Once the tell has arrived the worker has taken the queue and is in its pause, which is the
    // moment the next step needs.
    ASSERT_TRUE(game.waitForRconLog(logged + 1, 6s));
    // Selecting another server during the pause does not redirect the rest of the taken queue.
    engine->setSelectedIndex(0);
    ASSERT_TRUE(game.waitForRconLog(logged + 2, 6s));
    const auto log = game.rconLog();
    std::vector<ts::RconLogEntry> sent(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end());
    // A fatal check, because the lines below index the first two entries.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, "tell 0 ^9Kor^4vix: ^1reason");
    EXPECT_EQ(sent[1].command, "clientkick 0");
    // Uses the server's own receive times, so delays in the test thread do not affect the result.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sent[1].received - sent[0].received).count(), 1000);
    EXPECT_TRUE(game.players().empty()) << "the kicked player is gone";
    EXPECT_EQ(count(commandsOf(0), "say"), 0) << "only the selected server's queue is sent";

    // The password-less server queues nothing.
    auto bare = std::make_shared<Server>();
    servers.append(bare);
    // The engine knows the new server as index 2 only after the list has been published again.
    engine->publish(servers);
    engine->queueCommand(2, "say x");
    EXPECT_TRUE(bare->takeCommands().empty());
    EXPECT_FALSE(bare->queueCommand("say x"));
    EXPECT_TRUE(bare->takeCommands().empty());
}

// The worker enters the first player's lookup and waits there for an answer that never comes.
// stop() has to end that wait through the cancel flag and keep the other seven lookups from
// starting.
TEST_F(PollingEngineTest, StopEndsWhileTheNameServiceHangs)
{
    test::FakeDnsServer dns;
    dns.setSilent(true);
    NameService names(dns.options(60000));
    std::atomic<int> lookups{0};
    PlayerLookups hanging;
    // Counts before the call that hangs, so the test can see a lookup that is still in progress.
    // Passing cancel on is what lets stop() interrupt it.
    hanging.provider = [&](const std::string& ip, const std::atomic<bool>* cancel) {
        ++lookups;
        return names.reverseName(ip, std::chrono::hours(1), cancel);
    };
    addServers(1, true, 0);
    for (int i = 0; i < 8; ++i) {
        auto one = player("Hanging" + std::to_string(i));
        one.ip = "198.51.100." + std::to_string(i + 1);
        farm.server(0).addPlayer(one);
    }
    startEngine(fastTiming(), std::move(hanging));
    engine->setSelectedIndex(0);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    // Waits at most 500 times 10 ms, or five seconds. Stopping before a lookup has begun would
    // prove nothing about interrupting one.
    for (int i = 0; i < 500 && lookups == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(lookups.load(), 0) << "the new names were looked up";
    const auto before = std::chrono::steady_clock::now();
    engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s) << "every player's lookup would wait for the name service";
    EXPECT_EQ(lookups.load(), 1) << "no lookup starts after the stop";
}

TEST_F(PollingEngineTest, AbbruchDuringThePauseDropsTheKick)
{
    addServers(1, true, 1);
    startEngine();
    engine->setSelectedIndex(0);
    engine->fillPollSlots(PollPolicy::SelectedOnly);
    auto& game = farm.server(0);
    ASSERT_TRUE(game.waitForRconLog(2, 5s));
    const auto logged = game.rconLog().size();
    engine->queueCommand(0, "tell 0 bye");
    engine->queueCommand(0, "sleep1500");
    engine->queueCommand(0, "clientkick 0");
    // The tell has been sent, so the abort below falls into the 1500 ms pause and not before the
    // queue was taken.
    ASSERT_TRUE(game.waitForRconLog(logged + 1, 5s));
    engine->requestAbort();
    // The wait is a second longer than the pause, so a kick that was only delayed would still be
    // noticed.
    EXPECT_FALSE(game.waitForRconLog(logged + 2, 2500ms));
    EXPECT_EQ(game.rconLog().back().command, "tell 0 bye");
    EXPECT_EQ(game.players().size(), 1u);
}

TEST_F(PollingEngineTest, PausedProgramSendsNothing)
{
    addServers(3, true, 0);
    startEngine();
    showAll();
    engine->fillPollSlots(PollPolicy::AllVisible);
    ASSERT_TRUE(farm.server(0).waitForGetstatusCount(1, 3s));
    engine->setPaused(true);
    EXPECT_TRUE(engine->isPaused());
    // Cycles that were running when the pause came may finish.
    for (int i = 0; i < 200 && engine->busyWorkers() > 0; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(engine->busyWorkers(), 0);
    std::vector<std::size_t> counts;
    // Counts datagrams rather than status requests, so an rcon command sent during the pause would
    // be noticed too.
    for (std::size_t i = 0; i < 3; ++i)
        counts.push_back(farm.server(i).datagramCount());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(farm.server(i).waitForDatagramCount(counts[i] + 1, 1s)) << i;
    engine->setPaused(false);
    EXPECT_FALSE(engine->isPaused());
    EXPECT_TRUE(farm.server(0).waitForDatagramCount(counts[0] + 1, 3s));
}

// An empty result means an ordinary command that goes to the server; 0 means a pause line without
// a usable number, such as "sleepx" or "sleep-5". The word must be lower case and stand at the
// start.
TEST_F(PollingEngineTest, SleepPseudoCommand)
{
    struct Case
    {
        const char* line;
        std::optional<int> ms;
    };
    // In the last case the thirteen digits give 123456789, the first nine, which still fits an
    // int.
    const Case cases[] = {{"sleep6000", 6000},
                          {"sleep", 0},
                          {"sleepx", 0},
                          {"sleep-5", 0},
                          {"SLEEP6000", std::nullopt},
                          {"say sleep", std::nullopt},
                          {"sleep1234567890123", 123456789}};
    for (const auto& c : cases)
        EXPECT_EQ(sleepCommandMs(c.line), c.ms) << c.line;
}

} // namespace
