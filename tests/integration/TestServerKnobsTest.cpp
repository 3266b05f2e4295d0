// The test server's network knobs, churn, scale and master mode over real loopback sockets.

#include "TestServerUdpClient.h"

#include "testserver/ContentGenerator.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <set>

using namespace korvix::testserver;
using korvix::test::printText;
using korvix::test::TestServerUdpClient;
using namespace std::chrono_literals;

namespace {

// Several tests spell this password out in their rcon requests, so a change here has to be made
// there as well.
constexpr std::string_view kPassword = "secret";

ServerConfig config(Edition edition = Edition::Cod2, std::uint64_t seed = 1)
{
    ServerConfig c;
    c.edition = edition;
    c.rconPassword = std::string(kPassword);
    c.seed = seed;
    return c;
}

// slot is raised before the ping is set, so the first player has slot 0 and ping 31, the second
// slot 1 and ping 32.
std::vector<Player> namedPlayers(std::initializer_list<const char*> names)
{
    std::vector<Player> players;
    int slot = 0;
    for (const char* name : names) {
        Player p;
        p.slot = slot++;
        p.name = name;
        p.ping = 30 + slot;
        players.push_back(p);
    }
    return players;
}

// Returns the value between the key and the next backslash. When the challenge comes last, find
// gives npos and the count becomes so large that substr runs to the end. A reply without the key
// gives an empty string, which never equals a non-empty marker.
std::string challengeOf(std::string_view infoReply)
{
    const std::string key = "\\challenge\\";
    const auto at = infoReply.find(key);
    if (at == std::string_view::npos)
        return {};
    const auto begin = at + key.size();
    return std::string(infoReply.substr(begin, infoReply.find('\\', begin) - begin));
}

class TestServerKnobs : public ::testing::Test
{
protected:
    // Calls start() again after each added server, so a test can add more while the farm runs.
    // Tests keep the returned reference across later calls.
    GameServer& add(ServerConfig c)
    {
        GameServer& server = farm.addServer(std::move(c));
        farm.start();
        return server;
    }

    // Datagrams from one socket arrive in order: everything received before the marker's answer was
    // sent before it. The marker is a getinfo, which no knob in use here holds back.
    std::vector<std::string> receiveUntilMarker(GameServer& server, std::string_view marker)
    {
        // The marker must differ from the challenge of any getinfo still waiting for its answer,
        // or collecting would stop too early.
        client.send(server.port(), "getinfo " + std::string(marker));
        std::vector<std::string> before;
        while (auto datagram = client.receive()) {
            if (challengeOf(*datagram) == marker)
                return before;
            before.push_back(std::move(*datagram));
        }
        // Reached when receive() gives up without the marker. The failure is recorded and what had
        // arrived is still returned.
        ADD_FAILURE() << "the marker was never answered";
        return before;
    }

    ServerFarm farm;
    TestServerUdpClient client;
};

// In all three cases the client hears nothing; they differ in how far the request gets. A silent
// server counts and logs it without running the command, a lost request leaves no trace in either
// place, and with a lost reply the command does run.
TEST_F(TestServerKnobs, SilenceAndLossKeepRepliesAway)
{
    struct Case
    {
        const char* name;
        std::function<void(GameServer&)> knobOn;
        std::function<void(GameServer&)> knobOff;
        std::size_t getstatusSeen; // by the server
        bool executed;             // did the rcon command run
        std::optional<RconLogEntry::Outcome> logged;
    };
    const Case cases[] = {
        {"silent", [](GameServer& s) { s.setSilent(true); }, [](GameServer& s) { s.setSilent(false); }, 1, false,
         RconLogEntry::Outcome::Silent},
        {"requests lost", [](GameServer& s) { s.setDropRate(1.0); }, [](GameServer& s) { s.setDropRate(0.0); }, 0,
         false, std::nullopt},
        {"replies lost", [](GameServer& s) { s.setReplyDropRate(1.0); }, [](GameServer& s) { s.setReplyDropRate(0.0); },
         1, true, RconLogEntry::Outcome::Executed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a server of its own, so its counters and log start out empty.
        GameServer& server = add(config());
        c.knobOn(server);
        client.send(server.port(), "getstatus");
        client.send(server.port(), "getinfo first");
        client.send(server.port(), "rcon \"secret\" set scr_motd changed");
        // Dropped requests count here too. The knob may be released only after all three have been
        // handled, because a late one would otherwise be answered.
        ASSERT_TRUE(server.waitForDatagramCount(3, 5s));
        c.knobOff(server);

        EXPECT_TRUE(receiveUntilMarker(server, "marker").empty());
        EXPECT_EQ(server.getstatusCount(), c.getstatusSeen);
        // The comparison is also false when the variable does not exist, so a command that never
        // ran needs no case of its own.
        EXPECT_EQ(server.variable("scr_motd") == "changed", c.executed);
        const auto log = server.rconLog();
        ASSERT_EQ(log.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(log[0].outcome, *c.logged);
        }
    }
}

TEST_F(TestServerKnobs, DropsFollowTheSeed)
{
    constexpr int requests = 40;
    // Sends numbered requests at a drop rate of one half and returns the numbers that were
    // answered, which shows which requests got through and not just how many.
    auto answered = [&](GameServer& server) {
        server.setDropRate(0.5);
        for (int i = 0; i < requests; ++i)
            client.send(server.port(), "getinfo " + std::to_string(i));
        // All 40 must have arrived before the rate goes back to zero; stragglers would otherwise
        // all be answered. The marker needs the zero rate so that it cannot be lost itself.
        EXPECT_TRUE(server.waitForDatagramCount(requests, 5s));
        server.setDropRate(0.0);
        std::set<std::string> challenges;
        for (const auto& reply : receiveUntilMarker(server, "end"))
            challenges.insert(challengeOf(reply));
        // Lost requests never reach the server's counters.
        EXPECT_EQ(server.getinfoCount(), challenges.size() + 1);
        return challenges;
    };
    const auto first = answered(add(config(Edition::Cod2, 42)));
    // Same seed but another edition: the pattern of losses must depend on the seed alone.
    const auto again = answered(add(config(Edition::Cod1, 42)));
    const auto other = answered(add(config(Edition::Cod2, 7)));
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), static_cast<std::size_t>(requests));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

TEST_F(TestServerKnobs, ReorderSwapsTheFirstTwoDatagrams)
{
    ServerConfig c = config();
    // Small chunks and twelve players spread the table over at least three datagrams, so there is
    // one behind the swapped pair that must keep its place.
    c.knobs.printChunkSize = 200;
    for (int i = 0; i < 12; ++i) {
        Player p;
        p.slot = i;
        p.name = "Player Number " + std::to_string(i);
        c.players.push_back(p);
    }
    GameServer& server = add(c);
    client.send(server.port(), "rcon \"secret\" status");
    const auto inOrder = client.receiveUntilTextEnds("\n\n");
    ASSERT_GE(inOrder.size(), 3u);
    EXPECT_EQ(printText(inOrder[0]).substr(0, 5), "map: ");

    server.setReorder(true);
    client.send(server.port(), "rcon \"secret\" status");
    std::vector<std::string> reordered;
    // Reads as many datagrams as the first reply had. A missing one becomes an empty string and
    // shows up as a difference.
    for (std::size_t i = 0; i < inOrder.size(); ++i)
        reordered.push_back(client.receive().value_or(""));
    // The expectation is built from the first reply, which works because nothing on the server
    // changes between the two requests.
    std::vector<std::string> expected = inOrder;
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(reordered, expected);

    // A one-datagram reply has nothing to reorder.
    EXPECT_EQ(client.ask(server.port(), "getinfo x").substr(4, 12), "infoResponse");
    // No datagram may be left over, neither one held back by the swap nor a duplicate.
    EXPECT_TRUE(receiveUntilMarker(server, "marker").empty());
}

// The slow server is asked first and must still answer last: its delay may not block the thread
// that serves both.
TEST_F(TestServerKnobs, ADelayedServerDoesNotHoldUpTheOthers)
{
    GameServer& slow = add(config());
    GameServer& fast = add(config(Edition::Cod1));
    slow.setDelay(1500, 0);
    // Taken before sending, so the measured time cannot come out shorter than the delay.
    const auto sent = Clock::now();
    client.send(slow.port(), "getinfo slow");
    client.send(fast.port(), "getinfo fast");
    const auto first = client.receive(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(challengeOf(*first), "fast");
    const auto second = client.receive(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(challengeOf(*second), "slow");
    EXPECT_GE(Clock::now() - sent, 1500ms);

    // Jitter only ever moves a reply within delay +- jitter.
    slow.setDelay(300, 200);
    // A delay of 300 with a jitter of 200 allows 100 to 500 ms. Only the lower limit is checked,
    // since a busy machine can add to the upper one.
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(challengeOf(client.ask(slow.port(), "getinfo j" + std::to_string(i))), "j" + std::to_string(i));
        EXPECT_GE(Clock::now() - start, 100ms);
    }
}

TEST_F(TestServerKnobs, RconGateAnswersOneRequestPer500Milliseconds)
{
    using O = RconLogEntry::Outcome;
    for (const bool gate : {true, false}) {
        SCOPED_TRACE(gate ? "gate on" : "gate off");
        GameServer& server = add(config());
        server.setRconGate(gate);
        client.send(server.port(), "rcon \"secret\" say one");
        client.send(server.port(), "rcon \"wrong\" say two");
        client.send(server.port(), "rcon \"secret\" say three");
        // Gated requests are logged as well, so three entries appear whether the gate is on or
        // off.
        ASSERT_TRUE(server.waitForRconLog(3, 5s));
        const auto log = server.rconLog();
        EXPECT_EQ(log[0].outcome, O::Executed);
        // The gate counts every rcon request, right password or not, from the last one answered.
        auto lastAnswered = log[0].received;
        std::size_t answered = 1;
        // Applies the gate's rule to the logged receive times instead of assuming that the
        // requests arrive close together. If the second came 600 ms after the first, it would be
        // expected to get an answer and would start a new window.
        for (std::size_t i = 1; i < log.size(); ++i) {
            const bool within = log[i].received - lastAnswered < 500ms;
            if (gate && within) {
                EXPECT_EQ(log[i].outcome, O::Gated) << i;
            } else {
                // Not compared with Executed, because the request with the wrong password is
                // answered without being run.
                EXPECT_NE(log[i].outcome, O::Gated) << i;
                lastAnswered = log[i].received;
                ++answered;
            }
        }
        // The wrong password gets a reply too, so replies and ungated entries must match in
        // number. This also empties the socket, so the loop below reads only its own answers.
        EXPECT_EQ(receiveUntilMarker(server, "marker").size(), answered);
        if (!gate) {
            EXPECT_EQ(answered, 3u);
            continue;
        }
        // Keep asking until the gate lets one through; it must be half a second after the last answered.
        bool through = false;
        // A gated request gets no reply, so each failed try costs the 100 ms wait; 100 tries allow
        // about ten seconds.
        for (int attempt = 0; attempt < 100 && !through; ++attempt) {
            client.send(server.port(), "rcon \"secret\" say again");
            through = client.receive(100ms).has_value();
        }
        ASSERT_TRUE(through);
        const auto after = server.rconLog();
        std::size_t executed = 0;
        // Entries from the old log size on come from the loop above. It ends with the first reply,
        // so exactly one of them may have been executed.
        for (std::size_t i = log.size(); i < after.size(); ++i) {
            if (after[i].outcome == O::Executed) {
                ++executed;
                EXPECT_GE(after[i].received - lastAnswered, 500ms);
            } else {
                EXPECT_EQ(after[i].outcome, O::Gated);
            }
        }
        EXPECT_EQ(executed, 1u);
    }
}

TEST_F(TestServerKnobs, ChurnBringsNewPlayers)
{
    ServerConfig c = config();
    c.players = namedPlayers({"One", "Two", "Three", "Four", "Five"});
    GameServer& server = add(c);
    server.setChurnInterval(20);
    ASSERT_TRUE(server.waitForChurnCount(4, 10s));
    // Churn is switched off before anything is read, so that the player list and the two tables
    // asked for below describe the same moment.
    server.setChurnInterval(0);
    const std::size_t steps = server.churnCount();

    const auto players = server.players();
    std::set<std::string> names;
    std::size_t original = 0;
    for (const auto& p : players) {
        // insert reports false for a name already in the set, so two players with one name would
        // fail here.
        EXPECT_TRUE(names.insert(p.name).second) << "names are new: " << p.name;
        original += std::set<std::string>{"One", "Two", "Three", "Four", "Five"}.count(p.name);
    }
    // Every step one leaves and one joins.
    EXPECT_EQ(players.size(), 5u);
    EXPECT_LT(original, 5u);
    EXPECT_TRUE(std::any_of(players.begin(), players.end(),
                            [](const Player& p) { return p.state == PlayerState::Connecting; }));

    // Both tables show the same players.
    const std::string status = client.ask(server.port(), "getstatus");
    const std::string table = printText(client.rcon(server.port(), kPassword, "status"));
    for (const auto& p : players) {
        SCOPED_TRACE(p.name);
        // A player who is still connecting is listed with ping 999 instead of the stored value;
        // the rcon table marks the same state with CNCT.
        const int ping = p.state == PlayerState::Connecting ? 999 : p.ping;
        // The line breaks on both sides pin down the whole line. Without them a score of 1 would
        // also be found at the end of 11.
        EXPECT_NE(status.find("\n" + std::to_string(p.score) + " " + std::to_string(ping) + " \"" + p.name + "\"\n"),
                  std::string::npos);
        EXPECT_NE(table.find(" " + p.name + "^7"), std::string::npos);
    }
    EXPECT_NE(table.find(" CNCT "), std::string::npos);
    EXPECT_EQ(server.churnCount(), steps) << "churn stops when switched off";
}

TEST_F(TestServerKnobs, SixtyFourServersOnOneThread)
{
    ContentGenerator generator(99);
    std::vector<GameServer*> servers;
    for (int i = 0; i < 64; ++i) {
        ServerConfig c = generator.server(static_cast<Edition>(i % 3), i, i % 9);
        // The pointers are kept while more servers are added, so addServer must not move the ones
        // it already holds.
        servers.push_back(&farm.addServer(std::move(c)));
    }
    farm.start();
    EXPECT_EQ(farm.size(), 64u);
    for (auto* s : servers)
        client.send(s->port(), "getstatus");
    // Replies may come in any order, so they are only counted here; the loop below checks that
    // each server was asked exactly once.
    std::size_t replies = 0;
    while (replies < servers.size()) {
        const auto reply = client.receive(5s);
        ASSERT_TRUE(reply) << replies << " replies";
        ++replies;
    }
    std::set<std::uint16_t> ports;
    for (auto* s : servers) {
        EXPECT_EQ(s->getstatusCount(), 1u);
        EXPECT_TRUE(ports.insert(s->port()).second);
        const std::string reply = client.ask(s->port(), "getstatus");
        // The backslash after the name makes sure that the whole value matches and not just its
        // beginning.
        EXPECT_NE(reply.find("\\sv_hostname\\" + *s->variable("sv_hostname") + "\\"), std::string::npos);
        EXPECT_NE(reply.find("\\protocol\\" + std::to_string(defaultProtocol(s->edition())) + "\\"), std::string::npos);
        // The reply has a header line, a line of variables and one line per player, each ending in
        // a line break: three players give five.
        const auto lines = static_cast<std::size_t>(std::count(reply.begin(), reply.end(), '\n'));
        EXPECT_EQ(lines, 2 + s->players().size()) << reply;
    }
}

// A port already in use and an address that cannot be parsed must both surface as a system_error
// instead of a server nobody can reach.
TEST_F(TestServerKnobs, PortsAreExclusive)
{
    GameServer& first = add(config());
    ServerConfig clash = config();
    clash.port = first.port();
    EXPECT_THROW(farm.addServer(clash), std::system_error);
    EXPECT_THROW(ServerFarm("not-an-address").addServer(config()), std::system_error);
}

// Addresses of a getserversResponse packet, and whether it ends "\EOT" (more follow) or "\EOF".
struct MasterPacket
{
    std::vector<std::pair<std::string, std::uint16_t>> servers;
    std::string end;
};

// Walks the entries after the header until an end mark, or until fewer than the seven bytes of an
// entry are left. The remainder goes into end, so a packet cut short fails the caller's comparison
// with the mark.
MasterPacket parseMasterPacket(const std::string& packet)
{
    MasterPacket parsed;
    // The length of 23 covers four 0xFF bytes, 18 letters and the line break. The zero byte is
    // added separately, which makes a header of 24 bytes.
    const std::string header = std::string("\xFF\xFF\xFF\xFFgetserversResponse\n", 23) + '\0';
    EXPECT_EQ(packet.substr(0, header.size()), header);
    std::size_t i = header.size();
    while (i + 7 <= packet.size() && packet.compare(i, 4, "\\EOT") != 0 && packet.compare(i, 4, "\\EOF") != 0) {
        EXPECT_EQ(packet[i], '\\');
        in_addr address{};
        // The four bytes are already in network order, as s_addr expects, and may lie at an odd
        // offset, so they are copied rather than cast.
        std::memcpy(&address.s_addr, packet.data() + i + 1, 4);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        // The port is stored high byte first: 113 and 32 give 113 * 256 + 32 = 28960. The casts
        // keep bytes above 127 from turning negative.
        const auto port = static_cast<std::uint16_t>((static_cast<unsigned char>(packet[i + 5]) << 8) |
                                                     static_cast<unsigned char>(packet[i + 6]));
        parsed.servers.emplace_back(text, port);
        i += 7;
    }
    parsed.end = packet.substr(i);
    return parsed;
}

TEST_F(TestServerKnobs, MasterListsTheFarmByProtocol)
{
    GameServer& empty = add(config());
    ServerConfig busy = config();
    busy.players = namedPlayers({"A", "B"});
    GameServer& playing = add(busy);
    // Two players on two places make this server full, while the one added just before from the
    // same settings has room left.
    busy.maxClients = 2;
    GameServer& full = add(busy);
    ServerConfig old = config(Edition::Cod1);
    old.players = namedPlayers({"C"});
    GameServer& cod1 = add(old);
    MasterServer& master = farm.addMaster(0, 2);
    // An entry that does not belong to the farm. It is listed without any keyword, so it counts as
    // neither empty nor full.
    master.addEntry({"198.51.100.20", 28960, 118, 4, 20});

    struct Case
    {
        const char* request;
        std::set<std::uint16_t> ports;
        std::size_t packets;
    };
    // Empty and full servers are left out unless the request names them. The master puts two
    // addresses in a packet, so three servers need two packets and four fill two. No match still
    // gives one packet, with no address and the final mark.
    const Case cases[] = {
        {"getservers 118", {playing.port(), 28960}, 1},
        {"getservers 118 empty", {empty.port(), playing.port(), 28960}, 2},
        {"getservers 118 full empty", {empty.port(), playing.port(), full.port(), 28960}, 2},
        {"getservers 6 full", {cod1.port()}, 1},
        {"getservers 22 empty full", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        client.send(master.port(), c.request);
        std::set<std::uint16_t> ports;
        for (std::size_t n = 0; n < c.packets; ++n) {
            const auto packet = client.receive();
            ASSERT_TRUE(packet);
            const MasterPacket parsed = parseMasterPacket(*packet);
            // Only the last packet may carry the final mark; the ones before it announce that more
            // follow.
            EXPECT_EQ(parsed.end, n + 1 == c.packets ? "\\EOF" : "\\EOT");
            for (const auto& [ip, port] : parsed.servers) {
                EXPECT_EQ(ip, port == 28960 ? "198.51.100.20" : "127.0.0.1");
                ports.insert(port);
            }
        }
        EXPECT_EQ(ports, c.ports);
    }
    // Not a master request: nothing comes back, so the next answer is the next request's.
    client.send(master.port(), "getservers abc");
    client.send(master.port(), "getstatus");
    client.send(master.port(), "getservers 6 full");
    const auto next = client.receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(parseMasterPacket(*next).servers.size(), 1u);
    // The five table requests and the last one make six; the two that are not valid master
    // requests are not counted.
    EXPECT_EQ(master.queryCount(), 6u);
}

} // namespace
