// The polling engine feeding the SQLite player history while the test server's players come and go:
// what the store holds afterwards, read through a connection of its own as the windows read it.
#include "core/ActionLog.h"
#include "core/PlayerActions.h"
#include "core/PollingEngine.h"
#include "history/HistoryRecorder.h"
#include "history/PollHistoryFeed.h"
#include "history/SqliteHistory.h"
#include "FastPolling.h"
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
