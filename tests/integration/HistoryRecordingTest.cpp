// The polling engine feeding the SQLite player history while the test server's players come and go:
// what the store holds afterwards, read through a connection of its own as the windows read it.
#include "core/ActionLog.h"
#include "core/PlayerActions.h"
#include "core/PollingEngine.h"
#include "history/HistoryRecorder.h"
#include "history/PollHistoryFeed.h"
#include "history/SqliteHistory.h"
#include "FastPolling.h"
#include "OtherEngineServer.h"
#include "TestSupport.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvix;
using namespace korvix::history;
namespace ts = korvix::testserver;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPassword = "history-pw";
constexpr int kGuid = 4242;
constexpr const char* kAddress = "81.2.69.160";

ts::Player gamePlayer(std::string name, int guid, std::string ip, int slot = -1)
{
    ts::Player p;
    p.slot = slot;
    p.name = std::move(name);
    p.guid = guid;
    p.ip = std::move(ip);
    return p;
}

class HistoryRecordingTest : public ::testing::Test
{
protected:
    test::TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;
    ServerList servers;
    std::unique_ptr<HistoryRecorder> recorder;
    std::unique_ptr<PollHistoryFeed> feed;
    std::unique_ptr<PollingEngine> engine;
    std::unique_ptr<PlayerHistory> reader;

    void SetUp() override
    {
        ts::ServerConfig config;
        config.hostname = "History Test";
        config.rconPassword = kPassword;
        for (int i = 0; i < 6; ++i)
            config.players.push_back(
                gamePlayer("Regular" + std::to_string(i), 1000 + i, "192.0.2." + std::to_string(20 + i)));
        config.knobs.churnIntervalMs = 150;
        game = &farm.addServer(config);
        farm.start();

        ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = game->port();
        settings.name = config.hostname;
        settings.rconPassword = kPassword;
        servers.append(std::make_shared<Server>(std::move(settings)));

        auto store = openSqliteHistory(dir / std::string(kHistoryFileName));
        ASSERT_TRUE(store) << store.error();
        HistoryRecorder::Options options;
        options.flushInterval = 50ms;
        recorder = std::make_unique<HistoryRecorder>(std::move(*store), options);
        feed = std::make_unique<PollHistoryFeed>(*recorder);
        auto read = openSqliteHistory(dir / std::string(kHistoryFileName));
        ASSERT_TRUE(read) << read.error();
        reader = std::move(*read);

        PollTiming timing = test::fastPollTiming();
        timing.exchange.pacingMs = 100;
        engine = std::make_unique<PollingEngine>(PlayerLookups{}, timing);
        engine->setPollObserver(feed.get());
        engine->publish(servers);
        engine->visibleServers().assign({0});
        engine->setSelectedIndex(0);
        engine->start();
        engine->fillPollSlots(PollPolicy::AllVisible);
    }

    void TearDown() override
    {
        if (engine)
            engine->stop();
        if (recorder)
            recorder->stop();
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(game->port()); }

    // Waits, batch by batch, until the store's profile of the player found by `query` satisfies `done`.
    std::optional<PlayerProfile> profileWhen(const std::string& query,
                                             const std::function<bool(const PlayerProfile&)>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::uint64_t batches = recorder->counts().batches + recorder->counts().actions;
            if (const auto parsed = parseQuery(query)) {
                if (const auto found = reader->search(*parsed, 10); found && !found->empty()) {
                    for (const auto& summary : *found) {
                        auto profile = reader->profile(summary.id);
                        if (profile && done(*profile))
                            return std::move(*profile);
                    }
                }
            }
            recorder->waitForCounts(
                [batches](const HistoryRecorder::Counts& c) { return c.batches + c.actions > batches; }, 5s);
        }
        return std::nullopt;
    }

    static bool hasName(const PlayerProfile& p, const std::string& name)
    {
        return std::any_of(p.names.begin(), p.names.end(), [&](const NameUse& n) { return n.name == name; });
    }

    int slotOf(int guid) const
    {
        for (const auto& p : game->players()) {
            if (p.guid == guid)
                return p.slot;
        }
        return -1;
    }
};

} // namespace

TEST_F(HistoryRecordingTest, AChurningServerLeavesNamesAddressesSessionsAndTheKickInTheStore)
{
    // Players come and go for a while.
    ASSERT_TRUE(game->waitForChurnCount(8, 20s));
    game->setChurnInterval(0);

    // A regular joins, is seen, and changes his name in his slot.
    const int slot = game->addPlayer(gamePlayer("^1Old^7Name", kGuid, kAddress));
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(profileWhen("^1Old^7Name", [](const PlayerProfile& p) {
        return p.player.guid == std::to_string(kGuid);
    })) << "the player was never recorded";
    ASSERT_TRUE(game->removePlayer(slot));
    ASSERT_EQ(game->addPlayer(gamePlayer("NewName", kGuid, kAddress, slot)), slot);

    const auto renamed = profileWhen("OldName", [](const PlayerProfile& p) { return hasName(p, "NewName"); });
    ASSERT_TRUE(renamed) << "an old name does not find the player with his new one";
    EXPECT_TRUE(hasName(*renamed, "^1Old^7Name"));
    EXPECT_EQ(renamed->player.guid, std::to_string(kGuid));
    ASSERT_FALSE(renamed->addresses.empty());
    EXPECT_EQ(renamed->addresses.front().ip, kAddress);
    ASSERT_FALSE(renamed->sessions.empty());
    EXPECT_EQ(renamed->sessions.front().server, address());
    EXPECT_TRUE(renamed->sessions.front().open);

    // The admin kicks him: the lines go to the server's queue, the record to the log and the history.
    ActionRecord kick;
    kick.time = ActionLog::localTimeNow();
    kick.server = address();
    kick.serverName = "History Test";
    kick.player = "NewName";
    kick.guid = std::to_string(kGuid);
    kick.lines = playeractions::removalLines(playeractions::Removal::Kick, slot);
    engine->queueCommands(0, kick.lines);
    ASSERT_TRUE(ActionLog(dir / "actions.log").append(kick));
    recorder->submit(kick);
    ASSERT_TRUE(game->waitForRconLog(1, 10s));

    const auto kicked = profileWhen(std::to_string(kGuid), [&](const PlayerProfile& p) {
        return !p.actions.empty() && !p.sessions.empty() && !p.sessions.front().open;
    });
    ASSERT_TRUE(kicked) << "the kick or the end of the session is missing";
    EXPECT_EQ(kicked->actions.front().lines, kick.lines);
    EXPECT_EQ(slotOf(kGuid), -1);
    // Other players were recorded too: the churn's newcomers.
    const auto regulars = reader->search(*parseQuery("Regular"), 100);
    ASSERT_TRUE(regulars);
    EXPECT_GE(regulars->size(), 2u);
    EXPECT_EQ(recorder->counts().dropped, 0u);
}

// An ioquake3 server (the stand-in answering as OpenArena does) polled with its rcon password: its
// edition, maps and table are read, and its players, who have no GUIDs, are kept by name and address.
TEST(Ioq3PollingTest, PlayersWithoutGuidsAreRecordedByNameAndAddress)
{
    test::TempDir dir;
    test::OtherEngineServer arena;
    ServerList servers;
    ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = arena.port();
    settings.rconPassword = arena.password();
    servers.append(std::make_shared<Server>(std::move(settings)));

    auto store = openSqliteHistory(dir / std::string(kHistoryFileName));
    ASSERT_TRUE(store) << store.error();
    HistoryRecorder::Options options;
    options.flushInterval = 50ms;
    HistoryRecorder recorder(std::move(*store), options);
    PollHistoryFeed feed(recorder);
    auto reader = openSqliteHistory(dir / std::string(kHistoryFileName));
    ASSERT_TRUE(reader) << reader.error();

    PollTiming timing = test::fastPollTiming();
    timing.exchange.pacingMs = 100;
    PollingEngine engine(PlayerLookups{}, timing);
    engine.setPollObserver(&feed);
    engine.publish(servers);
    engine.visibleServers().assign({0});
    engine.setSelectedIndex(0);
    engine.start();
    engine.fillPollSlots(PollPolicy::AllVisible);

    // The poller's view: the edition, the listing of "dir maps bsp", and every row in its slot.
    const Server& server = *servers.at(0);
    const auto polled = [&server] {
        return server.read([](const ServerState& s) {
            int slotted = 0;
            for (const auto& p : s.status.players)
                slotted += p.hasSlot ? 1 : 0;
            return s.status.mapListLoaded && slotted == 3;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!polled() && std::chrono::steady_clock::now() < deadline)
        recorder.waitForCounts([](const HistoryRecorder::Counts&) { return false; }, 100ms);
    ASSERT_TRUE(polled()) << "the table or the map listing was never read";
    const ServerState state = server.snapshot();
    EXPECT_EQ(state.status.codVersion, "ioq3");
    EXPECT_EQ(state.status.mapList, (std::vector<std::string>{"aggressor", "oa_dm1", "oa_dm2"}));
    const auto slotOf = [&state](const std::string& name) {
        for (const auto& p : state.status.players) {
            if (p.name == name)
                return p.num;
        }
        return -1;
    };
    EXPECT_EQ(slotOf("Angelyss"), 0);
    EXPECT_EQ(slotOf("Gargoyle"), 1);
    EXPECT_EQ(slotOf("^1Red^7Fox"), 2);

    // The human player, by name and by address.
    std::optional<PlayerProfile> red;
    const auto recordDeadline = std::chrono::steady_clock::now() + 20s;
    while (!red && std::chrono::steady_clock::now() < recordDeadline) {
        const std::uint64_t batches = recorder.counts().batches;
        if (const auto found = (*reader)->search(*parseQuery("127.0.0.1"), 10); found && !found->empty()) {
            if (auto profile = (*reader)->profile(found->front().id); profile && !profile->sessions.empty())
                red = std::move(*profile);
        }
        if (!red)
            recorder.waitForCounts([batches](const HistoryRecorder::Counts& c) { return c.batches > batches; }, 5s);
    }
    engine.stop();
    recorder.stop();
    ASSERT_TRUE(red) << "the player of the ioquake3 server was never recorded";
    EXPECT_EQ(red->player.guid, "");
    ASSERT_FALSE(red->names.empty());
    EXPECT_EQ(red->names.front().name, "^1Red^7Fox");
    ASSERT_FALSE(red->addresses.empty());
    EXPECT_EQ(red->addresses.front().ip, "127.0.0.1");
    EXPECT_EQ(red->sessions.front().server, arena.address());
    const auto byName = (*reader)->search(*parseQuery("RedFox"), 10);
    ASSERT_TRUE(byName);
    ASSERT_EQ(byName->size(), 1u) << "one player, found by his name as by his address";
    EXPECT_EQ(byName->front().id, red->player.id);
}
