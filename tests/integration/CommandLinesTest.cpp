// The run of queued command lines that the polling worker and the command line share, against a
// simulated server: order, pauses, and where a run ends.
#include "core/CommandLines.h"
#include "core/PlayerActions.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

using namespace korvix;
namespace ts = korvix::testserver;

namespace {

constexpr const char* kPassword = "lines-pw";

ExchangeContext fastContext()
{
    ExchangeContext c;
    c.timing.replyTimeoutMs = 100;
    c.timing.maxAttempts = 2;
    c.timing.retryPauseMs = 5;
    c.timing.jitterMs = 5;
    c.timing.pacingMs = 0;
    return c;
}

class CommandLinesTest : public ::testing::Test
{
protected:
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;
    std::shared_ptr<Server> server;
    UdpEndpoint endpoint;

    void SetUp() override
    {
        ts::ServerConfig c;
        c.rconPassword = kPassword;
        ts::Player p;
        p.slot = 0;
        p.name = "Target";
        c.players = {p};
        game = &farm.addServer(c);
        farm.start();
        ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = game->port();
        settings.rconPassword = kPassword;
        server = std::make_shared<Server>(std::move(settings));
        server->update([](ServerState& s) { s.status.online = true; });
    }

    std::size_t run(const std::vector<std::string>& lines, const CommandLineHooks& hooks)
    {
        return sendCommandLines(endpoint, *server, 0, lines, fastContext(), hooks);
    }

    // The commands that reached the server, whether it answered them or not.
    std::vector<std::string> received() const
    {
        std::vector<std::string> out;
        for (const auto& entry : game->rconLog())
            out.push_back(entry.command);
        return out;
    }
};

TEST_F(CommandLinesTest, LinesGoInOrderAndSleepLinesPauseInstead)
{
    std::vector<int> pauses;
    int sending = 0;
    int sent = 0;
    CommandLineHooks hooks;
    hooks.pause = [&pauses](int ms) { pauses.push_back(ms); };
    hooks.sending = [&sending] { ++sending; };
    hooks.sent = [&sent] { ++sent; };
    const std::vector<std::string> lines = {"say one", "sleep25", "tell 0 two", "sleep", "clientkick 0"};
    EXPECT_EQ(run(lines, hooks), lines.size());
    EXPECT_EQ(received(), (std::vector<std::string>{"say one", "tell 0 two", "clientkick 0"}));
    EXPECT_EQ(pauses, (std::vector<int>{25, 0}));
    EXPECT_EQ(sending, 3);
    EXPECT_EQ(sent, 3);
    EXPECT_TRUE(game->players().empty());
}

TEST_F(CommandLinesTest, UnansweredLineEndsTheRunOnlyWhenAcceptSaysSo)
{
    const std::vector<std::string> lines = {"say one", "sleep5", "clientkick 0", "say three"};
    // The server falls silent once the first line is through.
    std::vector<std::pair<std::string, bool>> replies;
    CommandLineHooks hooks;
    hooks.accept = [this, &replies](std::string_view line, const ExchangeReply& reply) {
        replies.emplace_back(line, reply.answered());
        game->setSilent(true);
        return reply.answered();
    };
    EXPECT_EQ(run(lines, hooks), 2u) << "the run ends at the unanswered kick";
    EXPECT_EQ(replies, (std::vector<std::pair<std::string, bool>>{{"say one", true}, {"clientkick 0", false}}));
    EXPECT_EQ(received(), (std::vector<std::string>{"say one", "clientkick 0", "clientkick 0"})) << "two attempts";

    // The worker's way: every line goes out, answered or not.
    game->clearRconLog();
    EXPECT_EQ(run(lines, {}), lines.size());
    EXPECT_EQ(received(), (std::vector<std::string>{"say one", "say one", "clientkick 0", "clientkick 0", "say three",
                                                    "say three"}));
}

TEST_F(CommandLinesTest, StopRequestEndsTheRunBeforeTheNextLine)
{
    bool stop = false;
    CommandLineHooks hooks;
    // "Abbruch" pressed during the pause: the kick after it never goes out.
    hooks.pause = [&stop](int) { stop = true; };
    hooks.stopRequested = [&stop] { return stop; };
    EXPECT_EQ(run({"tell 0 bye", "sleep6000", "clientkick 0"}, hooks), 2u);
    EXPECT_EQ(received(), std::vector<std::string>{"tell 0 bye"});
    EXPECT_EQ(game->players().size(), 1u);
}

TEST_F(CommandLinesTest, RemovalsAfterThePauseReachOnlyThePlayersMeant)
{
    game->addPlayer({.slot = 1, .name = "Alpha", .guid = 111111});
    game->addPlayer({.slot = 2, .name = "Bravo", .guid = 222222});
    // "Target" has no GUID: the server gives 0, and his name decides.
    const std::vector<HolderCheck> meant = {{0, "0", "Target"}, {1, "111111", "Alpha"}, {2, "222222", "Bravo"}};
    const auto lines = withHolderChecks(playeractions::kickAllLines({0, 1, 2}, "mass"), meant);

    struct Dropped
    {
        std::string line;
        HolderChange::Kind kind;
        std::string holder;
    };
    std::vector<Dropped> dropped;
    CommandLineHooks hooks;
    // While the announcement is read, Alpha leaves and a newcomer takes his slot; Bravo leaves.
    hooks.pause = [this](int) {
        game->removePlayer(1);
        game->addPlayer({.slot = 1, .name = "Newcomer", .guid = 333333});
        game->removePlayer(2);
    };
    hooks.notSent = [&dropped](const HolderCheck&, const std::string& line, const HolderChange& change) {
        dropped.push_back({line, change.kind, change.holder});
    };
    EXPECT_EQ(run(lines, hooks), lines.size());
    // One player table after the pause serves all three checks.
    EXPECT_EQ(received(), (std::vector<std::string>{"say ^9Kor^4vix: ^1Masskick executed! Reason: mass", "status",
                                                    "clientkick 0"}));
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].line, "clientkick 1");
    EXPECT_EQ(dropped[0].kind, HolderChange::Kind::Other);
    EXPECT_EQ(dropped[0].holder, "Newcomer");
    EXPECT_EQ(dropped[1].line, "clientkick 2");
    EXPECT_EQ(dropped[1].kind, HolderChange::Kind::Empty);
    const auto players = game->players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].name, "Newcomer");

    // A server that does not give its table after the pause: nothing is removed.
    game->clearRconLog();
    dropped.clear();
    hooks.pause = [this](int) { game->setSilent(true); };
    EXPECT_EQ(run(withHolderChecks(playeractions::removalLines(playeractions::Removal::Ban, 1, "x"),
                                   {{1, "333333", "Newcomer"}}),
                  hooks),
              4u);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].line, "banclient 1");
    EXPECT_EQ(dropped[0].kind, HolderChange::Kind::Unreadable);
    EXPECT_EQ(game->players().size(), 1u);
}

// The server drops rcon that follows the last within half a second, and another worker may just have
// read it: the table read before a removal waits its turn like every exchange instead of being lost.
TEST_F(CommandLinesTest, TheTableBeforeARemovalIsReadThroughTheServersRconGate)
{
    game->setRconGate(true);
    ExchangeContext context = fastContext();
    context.timing.pacingMs = 600; // the program's pacing
    const auto lines =
        withHolderChecks(playeractions::removalLines(playeractions::Removal::Kick, 0, "camping"), {{0, "0", "Target"}});
    std::vector<std::string> dropped;
    CommandLineHooks hooks;
    hooks.pause = [](int) {}; // the reading pause is over at once: the table is read right after the message
    hooks.notSent = [&dropped](const HolderCheck&, const std::string& line, const HolderChange&) {
        dropped.push_back(line);
    };
    EXPECT_EQ(sendCommandLines(endpoint, *server, 0, lines, context, hooks), lines.size());
    EXPECT_TRUE(dropped.empty());
    const std::vector<std::string> sent = received();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].starts_with("tell 0 ")) << sent[0];
    EXPECT_EQ(sent[1], "status") << "read once, after waiting for the gate";
    EXPECT_EQ(sent[2], "clientkick 0");
    EXPECT_TRUE(game->players().empty());
}

} // namespace
