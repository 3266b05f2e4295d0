// The client's exchanges against simulated game servers on loopback.
#include "core/RconQueries.h"
#include "core/RconReplies.h"
#include "core/StatusQuery.h"
#include "core/StatusReply.h"
#include "testserver/ServerFarm.h"
#include "testserver/StockContent.h"

#include "storage/AtomicFile.h"
#include "storage/Trace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvix;
namespace ts = korvix::testserver;
using namespace std::chrono_literals;

namespace {

// Both config() and clientFor() use it, so a client made without an explicit password is accepted
// by its server. The wrong-password test passes another one.
constexpr const char* kPassword = "s3cret pw"; // a blank works only between the quotes

// The callers leave slot at -1. The table checks further down find the players in the order they
// were added.
ts::Player player(std::string name, int score, int ping, int guid, int slot = -1)
{
    ts::Player p;
    p.slot = slot;
    p.name = std::move(name);
    p.score = score;
    p.ping = ping;
    p.guid = guid;
    return p;
}

// The expectations below quote these values, so a change here has to be carried into them. One
// name holds colour codes and the other a blank, and both must come through the replies unchanged.
// Tests that add players of their own start at index 2.
ts::ServerConfig config(ts::Edition edition)
{
    ts::ServerConfig c;
    c.edition = edition;
    c.hostname = "^1Test ^7Server";
    c.mapname = "mp_toujane";
    c.gametype = "sd";
    c.rconPassword = kPassword;
    c.players = {player("^1Red^7Fox", 5, 40, 0), player("Some Body", 17, 112, 421337)};
    return c;
}

// A UDP socket bound to a free loopback port; `address` is where it listens. -1 when none.
int boundLoopbackSocket(sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, so bind picks a free one and getsockname writes it back
    // into `address`. The order matters: each call needs the one before it to have succeeded, and
    // || stops at the first failure.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return fd;
}

// Short waits so that a test of all 22 attempts takes a second, not fifty.
ExchangeContext fastContext(ExchangeControl* control = nullptr)
{
    ExchangeContext c;
    // The exchange works on the caller's object, so the control has to outlive each exchange
    // started with this context.
    c.control = control;
    // With 40 ms per attempt, 22 unanswered attempts wait 880 ms; the short pauses between them
    // add the rest of the second.
    c.timing.replyTimeoutMs = 40;
    c.timing.mapReplyTimeoutMs = 40;
    c.timing.retryPauseMs = 5;
    c.timing.jitterMs = 5;
    // Lets a test send several commands to one server back to back. The pacing test needs the real
    // interval and therefore takes a default ExchangeContext instead.
    c.timing.pacingMs = 0;
    c.timing.statusDrainMs = 30;
    c.timing.listingSecondMs = 100;
    return c;
}

class ExchangeTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so servers, logs and datagram counts start
    // fresh. Tests that use the farm add their servers first, then call start(), and only then ask
    // for a port through clientFor().
    ts::ServerFarm farm;

    std::shared_ptr<Server> clientFor(const ts::GameServer& game, std::string password = kPassword)
    {
        ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = game.port();
        settings.rconPassword = std::move(password);
        auto s = std::make_shared<Server>(std::move(settings));
        // Set by hand because sendRconCommand sends nothing to a server marked offline, and most
        // tests here do not query the status first.
        s->update([](ServerState& st) { st.status.online = true; });
        return s;
    }
};

TEST_F(ExchangeTest, StatusQueryOfEachEdition)
{
    struct Case
    {
        ts::Edition edition;
        int protocol;
        const char* codversion;
    };
    // The index ties the tables together: games[i] is the server made from cases[i], so both must
    // keep the same order.
    const Case cases[] = {
        {ts::Edition::Cod1, 6, "COD1"}, {ts::Edition::UnitedOffensive, 22, "COD1UO"}, {ts::Edition::Cod2, 118, "COD2"}};
    std::vector<ts::GameServer*> games;
    for (const auto& c : cases)
        games.push_back(&farm.addServer(config(c.edition)));
    farm.start();
    UdpEndpoint endpoint;
    for (std::size_t i = 0; i < games.size(); ++i) {
        auto s = clientFor(*games[i]);
        // A name that differs from the server's own hostname, so that a rename can be seen.
        s->update([](ServerState& st) { st.settings.name = "my name"; });
        ASSERT_TRUE(queryStatus(endpoint, *s, 0, fastContext())) << cases[i].codversion;
        s->update([](ServerState& st) { applyStatusVariables(st); });
        EXPECT_EQ(s->settings().name, "my name") << "one reply does not rename a listed server";
        // It takes a second answer before applyStatusVariables adopts the hostname: "my name"
        // survives the first round and has become "^1Test ^7Server" after this one.
        ASSERT_TRUE(queryStatus(endpoint, *s, 0, fastContext())) << cases[i].codversion;
        s->update([](ServerState& st) { applyStatusVariables(st); });
        const ServerState state = s->snapshot();
        const ServerStatus& st = state.status;
        EXPECT_EQ(st.protocol, cases[i].protocol);
        EXPECT_EQ(st.codVersion, cases[i].codversion);
        EXPECT_EQ(state.settings.name, "^1Test ^7Server");
        EXPECT_EQ(st.mapName, "mp_toujane");
        EXPECT_EQ(st.gametype, "sd");
        // config() sets no player limit, so this is the simulated server's default.
        EXPECT_EQ(st.maxClients, 20);
        EXPECT_GE(st.ping, 0);
        // 999 is the ping recorded for a server that does not answer, so staying below it shows
        // that a real time was measured.
        EXPECT_LT(st.ping, 999);
        ASSERT_EQ(st.statusPlayers.size(), 2u);
        EXPECT_EQ(st.statusPlayers[0].name, "^1Red^7Fox");
        EXPECT_EQ(st.statusPlayers[1].name, "Some Body");
        EXPECT_EQ(st.statusPlayers[1].score, 17);
        EXPECT_EQ(st.statusPlayers[1].ping, 112);
    }
}

TEST_F(ExchangeTest, TheTraceNeverHoldsAPassword)
{
    // This local hides the config() helper inside the test. Apart from the password, the server
    // runs with its defaults.
    ts::ServerConfig config;
    config.rconPassword = kPassword;
    auto& game = farm.addServer(config);
    farm.start();
    auto s = clientFor(game);
    korvix::test::TempDir dir;
    ASSERT_TRUE(trace::open(dir / "trace.txt"));
    UdpEndpoint endpoint;
    // A blank, a tab or a line end may separate a command from its value.
    for (const char* command : {"set g_password join-s3cret", "set\tg_password join-s3cret", "g_password\tjoin-s3cret",
                                "set\ng_password join-s3cret"})
        (void)sendRconCommand(endpoint, *s, 0, command, fastContext());
    // Closed before the file is read, so that everything the four commands traced is in it, and so
    // that later tests do not write to this file.
    trace::close();
    const auto traced = files::readAll(dir / "trace.txt");
    ASSERT_TRUE(traced);
    // Without this check the two searches below would also pass on an empty trace.
    EXPECT_NE(traced->find("MSG: set"), std::string::npos) << "the trace was written";
    EXPECT_EQ(traced->find("join-s3cret"), std::string::npos) << *traced;
    EXPECT_EQ(traced->find(kPassword), std::string::npos) << *traced;
}

TEST_F(ExchangeTest, SilentServerIsOfflineWithPing999)
{
    auto& game = farm.addServer(config(ts::Edition::Cod2));
    game.setSilent(true);
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    // Planted so that a failed query which cleared the variables would be noticed.
    s->update([](ServerState& st) { st.status.variables = {{"kept", "1"}}; });
    EXPECT_FALSE(queryStatus(endpoint, *s, 0, fastContext()));
    const ServerStatus st = s->snapshot().status;
    EXPECT_EQ(st.ping, 999);
    EXPECT_EQ(st.variables.size(), 1u) << "the last known variables stay";
}

// A raw socket that answers getstatus with a valid reply sent from another socket (another port).
TEST_F(ExchangeTest, StatusReplyFromAnotherPortIsNotTaken)
{
    sockaddr_in addr{};
    const int server = boundLoopbackSocket(addr);
    ASSERT_GE(server, 0);
    // Never bound, so the kernel gives it a port of its own at the first sendto. That port cannot
    // be the one the query was sent to, because `server` still holds it.
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = ntohs(addr.sin_port);
    auto s = std::make_shared<Server>(std::move(settings));
    // The fake server runs beside the query because queryStatus blocks this thread while it waits
    // for a reply.
    auto answered = std::async(std::launch::async, [&] {
        char buf[100];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        if (::recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen) <= 0)
            return false;
        // The reply has the proper header and variables, which leaves the sender's port as the
        // only ground for refusing it.
        const std::string reply = std::string(kStatusHeader) + "\n\\sv_hostname\\spoof\\protocol\\118\n";
        return ::sendto(other, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen) > 0;
    });
    UdpEndpoint endpoint;
    EXPECT_FALSE(queryStatus(endpoint, *s, 0, fastContext()));
    // Proves that the forged reply really went out; otherwise plain silence would satisfy the
    // check above. It also waits for the task, which still uses both sockets, before they are
    // closed.
    EXPECT_TRUE(answered.get());
    EXPECT_TRUE(s->read([](const ServerState& st) { return st.status.variables.empty(); }));
    ::close(server);
    ::close(other);
}

// A flood from anyone but the server must not take room in the endpoint's receive queue, where it would
// crowd out the real reply; a prober asking many servers from one socket has to hear everyone.
TEST_F(ExchangeTest, OnlyAProbingEndpointQueuesOtherSendersDatagrams)
{
    sockaddr_in addr{};
    const int server = boundLoopbackSocket(addr);
    ASSERT_GE(server, 0);
    const int stranger = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The stranger sends 100 datagrams in either case. An endpoint that listens to its destination
    // alone must have none of them to discard, while one that listens to anyone must have kept all
    // 100.
    const struct
    {
        UdpEndpoint::Senders senders;
        std::size_t queued;
    } cases[] = {{UdpEndpoint::Senders::Destination, 0}, {UdpEndpoint::Senders::Anyone, 100}};
    for (const auto& c : cases) {
        UdpEndpoint endpoint(9999, c.senders);
        // Set before the stranger sends, because an endpoint that filters by sender has to know by
        // then whose datagrams to let in.
        ASSERT_TRUE(endpoint.setDestination("127.0.0.1", ntohs(addr.sin_port)));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(endpoint.localPort()));
        for (int i = 0; i < 100; ++i)
            ASSERT_GT(::sendto(stranger, "junk", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        // Loopback delivers within the send call: what was queued is there now.
        EXPECT_EQ(endpoint.discardPending(), c.queued);
        // The destination itself is still heard.
        ASSERT_TRUE(endpoint.send("ping"));
        char buf[16];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ASSERT_GT(::recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 0);
        ASSERT_GT(::sendto(server, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), fromLen), 0);
        EXPECT_EQ(endpoint.receiveFromDestination(2000), "pong");
    }
    ::close(server);
    ::close(stranger);
}

// A server that was down answered the last attempt with "port unreachable"; once it is back, the next
// attempt must still go out and be answered.
TEST_F(ExchangeTest, AServerBackAfterPortUnreachableIsAnsweredAtOnce)
{
    sockaddr_in addr{};
    // Bound only to learn a port that is free; it is closed again before the first send.
    int server = boundLoopbackSocket(addr);
    ASSERT_GE(server, 0);
    const int port = ntohs(addr.sin_port);
    ::close(server); // down: loopback answers with port unreachable
    UdpEndpoint endpoint;
    ASSERT_TRUE(endpoint.setDestination("127.0.0.1", port));
    // Nobody holds the port now, so this datagram is lost and an ICMP error comes back. A
    // connected UDP socket reports such an error on a later call, which would be the send of
    // "second".
    ASSERT_TRUE(endpoint.send("first"));
    server = ::socket(AF_INET, SOCK_DGRAM, 0);
    // `addr` still holds the port found above, so the new socket listens exactly where the
    // endpoint already sends.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(endpoint.send("second")) << endpoint.lastError();
    char buf[16] = {};
    // Six bytes is the length of "second". "first" has five and was sent while no socket was
    // bound, so it cannot be waiting here.
    ASSERT_EQ(::recv(server, buf, sizeof buf, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "second");
    ::close(server);
}

TEST_F(ExchangeTest, StatusQueryEndsWhileAnotherPeerKeepsSending)
{
    auto& game = farm.addServer(config(ts::Edition::Cod2));
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    // A peer that sends to the worker's port every 150 ms, for longer than any query may take.
    const int noisy = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(endpoint.localPort()));
    // Serves as a sleep that can be interrupted: wait_for spaces the noise 150 ms apart, and
    // set_value ends the wait at once.
    std::promise<void> stopNoise;
    auto noiseStopped = stopNoise.get_future();
    std::thread noise([&] {
        // The noise carries a valid status header, so only the sender's address tells it from the
        // real answer.
        const std::string junk = std::string(kStatusHeader) + "\n\\sv_hostname\\noise\n";
        // Bounded, so that a query that waits for the noise to end still ends.
        const auto last = std::chrono::steady_clock::now() + 8s;
        do {
            ::sendto(noisy, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } while (noiseStopped.wait_for(150ms) != std::future_status::ready && std::chrono::steady_clock::now() < last);
    });
    ExchangeContext context = fastContext();
    context.timing.replyTimeoutMs = 2000;
    // Longer than the 150 ms between noise datagrams on purpose. A drain that began anew with each
    // datagram would never see 200 ms of quiet and would last until the noise ends after 8 s.
    context.timing.statusDrainMs = 200; // the program's drain
    const auto before = std::chrono::steady_clock::now();
    const bool online = queryStatus(endpoint, *s, 0, context);
    const auto took = std::chrono::steady_clock::now() - before;
    // Has to come before the join, which would otherwise wait until the noise reaches its own time
    // limit.
    stopNoise.set_value();
    noise.join();
    ::close(noisy);
    // The checks wait until the thread is joined. A fatal assertion returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    EXPECT_TRUE(online);
    EXPECT_EQ(serverVariable(s->snapshot().status.variables, "sv_hostname"), "^1Test ^7Server")
        << "the noise is not taken";
    EXPECT_LT(took, 2s) << "the drain after the reply is bounded";
}

// A server that keeps streaming the datagrams of a long print reply, `gap` apart, cannot keep the
// reader: the byte cap, the overall deadline and the abort each end it.
TEST_F(ExchangeTest, AnEndlessLongReplyIsCut)
{
    struct Case
    {
        const char* what;
        std::chrono::milliseconds gap;
        int deadlineMs;
        int stopAfter; // stop requests asked before one says yes; 0 for never
    };
    // Each case leaves one limit within reach. Without a gap the bytes pile up long before 600 s;
    // at 20 ms apart, 700 ms lets through about 35 datagrams; in the last case the stop request
    // comes long before the deadline.
    const Case cases[] = {
        {"byte cap", 0ms, 600000, 0},
        {"deadline", 20ms, 700, 0},
        {"abort", 20ms, 600000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sockaddr_in self{};
        const int streamer = boundLoopbackSocket(self);
        ASSERT_GE(streamer, 0);
        UdpEndpoint endpoint;
        ASSERT_TRUE(endpoint.setDestination("127.0.0.1", ntohs(self.sin_port)));
        sockaddr_in to = self;
        to.sin_port = htons(static_cast<std::uint16_t>(endpoint.localPort()));
        // Read by the streaming thread and set by this one. The thread captures this iteration's
        // locals by reference, so it must be joined before the iteration ends.
        std::atomic<bool> done{false};
        std::thread stream([&] {
            const std::string chunk = std::string(kPrintHeader) + std::string(1200, 'x');
            for (long sent = 0; !done; ++sent) {
                ::sendto(streamer, chunk.data(), chunk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                if (c.gap > 0ms)
                    std::this_thread::sleep_for(c.gap);
                else if (sent % 32 == 0)
                    std::this_thread::sleep_for(1ms); // lets the reader keep up with the queue
            }
        });
        ExchangeTiming timing;
        timing.restDeadlineMs = c.deadlineMs;
        int asked = 0;
        // With stopAfter 5 the first five calls answer no and the sixth answers yes, as 6 > 5.
        // With 0 the left side is false, so nothing is counted and the answer stays no.
        const auto stop = [&] { return c.stopAfter > 0 && ++asked > c.stopAfter; };
        const auto before = std::chrono::steady_clock::now();
        // "first" stands for the part already received. Each later datagram is appended without
        // its print header, which is why the result begins with "firstxxx".
        const std::string joined = joinLongReply(endpoint, "first", timing, stop);
        const auto took = std::chrono::steady_clock::now() - before;
        done = true;
        stream.join();
        ::close(streamer);
        EXPECT_TRUE(joined.starts_with("firstxxx"));
        // The 5 is the length of "first", allowed on top of the cap.
        EXPECT_LE(joined.size(), 5 + kMaxLongReplyBytes);
        if (c.gap == 0ms) {
            EXPECT_GT(joined.size(), kMaxLongReplyBytes / 2) << "the cap, not silence, ended it";
        }
        if (c.stopAfter) {
            // Five requests that answer no allow at most five datagrams of 1200 bytes: 5 + 1200 *
            // 5 = 6005.
            EXPECT_LE(joined.size(), 5 + 1200u * static_cast<unsigned>(c.stopAfter));
        }
        EXPECT_LT(took, 20s) << "far below for ever, generous for a loaded machine";
    }
}

TEST_F(ExchangeTest, PacingKeepsSixHundredMillisecondsBetweenExchanges)
{
    auto& game = farm.addServer(config(ts::Edition::Cod2));
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    ExchangeContext context; // the real pacing
    const ExchangeReply one = sendRconCommand(endpoint, *s, 0, "say one", context);
    ASSERT_TRUE(one.answered());
    ASSERT_FALSE(one.text.empty());
    // Read between the two commands, because the second exchange records a time of its own.
    const Clock::time_point recorded = s->read([](const ServerState& st) { return st.status.lastExchange; });
    const ExchangeReply two = sendRconCommand(endpoint, *s, 0, "say two", context);
    ASSERT_TRUE(two.answered());
    ASSERT_FALSE(two.text.empty());
    const auto log = game.rconLog();
    // Exactly two entries mean that neither command was repeated, so log[1] is the first arrival
    // of "say two".
    ASSERT_EQ(log.size(), 2u);
    // Counted from the moment the first exchange was recorded, which is what the pacing waits from.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(log[1].received - recorded).count();
    // The cast to whole milliseconds drops the fraction, so a gap of 599.9 ms counts as 599 and
    // fails.
    EXPECT_GE(gap, 600) << "never sooner; how much later is the pacing's own unit test";
}

TEST_F(ExchangeTest, DeadServerGetsEveryAttemptAndOfflineServerNone)
{
    auto& game = farm.addServer(config(ts::Edition::Cod2));
    game.setSilent(true);
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    const ExchangeReply silent = sendRconCommand(endpoint, *s, 0, "status", fastContext());
    EXPECT_EQ(silent.outcome, ExchangeOutcome::Timeout);
    EXPECT_TRUE(silent.text.empty());
    // The client can give up before the server's thread has counted the last datagram, so this
    // waits for the 22nd. The next line then rules out a 23rd.
    EXPECT_TRUE(game.waitForDatagramCount(22, 1s));
    EXPECT_EQ(game.datagramCount(), 22u);

    s->update([](ServerState& st) { st.status.online = false; });
    const ExchangeReply offline = sendRconCommand(endpoint, *s, 0, "status", fastContext());
    EXPECT_EQ(offline.outcome, ExchangeOutcome::Offline);
    EXPECT_TRUE(offline.text.empty());
    // Back online, so that the missing password is the only reason left to refuse the command.
    s->update([](ServerState& st) { st.status.online = true; });
    s->setRconPassword("");
    const ExchangeReply noPassword = sendRconCommand(endpoint, *s, 0, "status", fastContext());
    EXPECT_EQ(noPassword.outcome, ExchangeOutcome::NoPassword);
    EXPECT_TRUE(noPassword.text.empty());
    // The count still stands at 22 from the first command. Waiting 100 ms for one more covers both
    // refused commands.
    EXPECT_FALSE(game.waitForDatagramCount(23, 100ms)) << "offline or password-less servers get nothing";
}

TEST_F(ExchangeTest, AbortEndsOnlyTheSelectedServersRetries)
{
    auto& selected = farm.addServer(config(ts::Edition::Cod2));
    auto& other = farm.addServer(config(ts::Edition::Cod2));
    selected.setSilent(true);
    other.setSilent(true);
    farm.start();
    ExchangeControl control;
    // Matches the index 0 passed with the first command below; the second passes 1 and so is not
    // the selected server.
    control.selectedIndex = 0;
    ExchangeContext context = fastContext(&control);
    auto a = clientFor(selected);
    auto b = clientFor(other);
    // Both futures are declared after everything their tasks capture. A future from std::async
    // waits for its task when it is destroyed, so an early return from the assertion below leaves
    // no task with dead references.
    auto first = std::async(std::launch::async, [&] {
        UdpEndpoint e;
        return sendRconCommand(e, *a, 0, "status", context);
    });
    auto second = std::async(std::launch::async, [&] {
        UdpEndpoint e;
        return sendRconCommand(e, *b, 1, "status", context);
    });
    // By the third datagram the first task is surely in its retries, so the abort meets a running
    // exchange and not one that has yet to start.
    ASSERT_TRUE(selected.waitForDatagramCount(3, 2s));
    control.abortFlag = true;
    const ExchangeReply aborted = first.get();
    const ExchangeReply timedOut = second.get();
    EXPECT_EQ(aborted.outcome, ExchangeOutcome::Aborted);
    EXPECT_TRUE(aborted.text.empty());
    EXPECT_EQ(timedOut.outcome, ExchangeOutcome::Timeout);
    EXPECT_TRUE(timedOut.text.empty());
    EXPECT_LT(selected.datagramCount(), 22u);
    EXPECT_EQ(other.datagramCount(), 22u);
}

TEST_F(ExchangeTest, WrongPasswordReturnsTheServersComplaint)
{
    struct Case
    {
        ts::Edition edition;
        const char* complaint;
    };
    const Case cases[] = {{ts::Edition::Cod1, "Bad rconpassword."},
                          {ts::Edition::UnitedOffensive, "Bad rconpassword."},
                          {ts::Edition::Cod2, "Invalid password."}};
    std::vector<ts::GameServer*> games;
    for (const auto& c : cases)
        games.push_back(&farm.addServer(config(c.edition)));
    farm.start();
    UdpEndpoint endpoint;
    for (std::size_t i = 0; i < games.size(); ++i) {
        auto s = clientFor(*games[i], "wrong");
        const ExchangeReply reply = sendRconCommand(endpoint, *s, 0, "status", fastContext());
        // A refusal is still an answer: the outcome does not tell a wrong password from success,
        // only the text does.
        EXPECT_TRUE(reply.answered());
        // Ten characters: four 0xFF bytes and the six of "print" with its line end.
        EXPECT_EQ(reply.text.substr(0, 10), "\xFF\xFF\xFF\xFFprint\n");
        EXPECT_NE(reply.text.find(cases[i].complaint), std::string::npos) << reply.text;
        Server& server = *s;
        // The same complaint comes back here, and since it holds no player table the fetch must
        // report failure.
        EXPECT_FALSE(fetchRconStatus(endpoint, server, 0, fastContext()));
    }
}

TEST_F(ExchangeTest, SpoofedReplyFromAnotherPortIsIgnored)
{
    auto& game = farm.addServer(config(ts::Edition::Cod2));
    // Holds the real reply back for 150 ms, which leaves time to get the forged one in first.
    game.setDelay(150);
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    ExchangeContext patient = fastContext();
    // Has to exceed the server's delay. With the usual 40 ms the client would send again before
    // the reply came, and the log would hold more than one entry.
    patient.timing.replyTimeoutMs = 2000;
    auto reply = std::async(std::launch::async, [&] { return sendRconCommand(endpoint, *s, 0, "say hello", patient); });
    // Once the server has logged the command, the client has sent it and is waiting, so the forged
    // datagram arrives in the middle of the exchange.
    ASSERT_TRUE(game.waitForRconLog(1, 2s));
    const int spoofer = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(endpoint.localPort()));
    const std::string forged = "\xFF\xFF\xFF\xFFprint\nforged";
    ASSERT_GT(::sendto(spoofer, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ::close(spoofer);
    const ExchangeReply got = reply.get();
    EXPECT_TRUE(got.answered());
    EXPECT_EQ(got.text.find("forged"), std::string::npos);
    EXPECT_EQ(got.text.substr(0, 10), "\xFF\xFF\xFF\xFFprint\n");
    EXPECT_EQ(game.rconLog().size(), 1u) << "the real reply was taken within the first attempt";
}

TEST_F(ExchangeTest, PasswordWithQuotesIsSentUnchanged)
{
    // The password is placed between the quotes as it is, with no escaping, so its own quote
    // appears bare in the datagram.
    EXPECT_EQ(rconDatagram("a\"b", "status"), "\xFF\xFF\xFF\xFFrcon \"a\"b\" status");
}

TEST_F(ExchangeTest, RconStatusTableInReorderedDatagrams)
{
    auto c = config(ts::Edition::Cod2);
    // Twelve players on top of the two from config() make the 14 rows expected below. Name, score,
    // ping and guid all derive from i, so a row put together from the wrong pieces shows up.
    for (int i = 0; i < 12; ++i)
        c.players.push_back(
            player("^" + std::to_string(i % 10) + "Player " + std::to_string(i), i, 30 + i, 100000 + i));
    auto& game = farm.addServer(c);
    game.setPrintChunkSize(300); // about four datagrams
    game.setReorder(true);
    farm.start();
    UdpEndpoint endpoint;
    auto s = clientFor(game);
    ASSERT_TRUE(fetchRconStatus(endpoint, *s, 0, fastContext()));
    const RconPlayers table = s->read([](const ServerState& st) { return st.status.rconPlayers; });
    ASSERT_EQ(table.size(), 14u);
    EXPECT_EQ(table[0].name, "^1Red^7Fox");
    EXPECT_EQ(table[1].guid, "421337");
    EXPECT_EQ(table[1].name, "Some Body");
    // Row i belongs to player n = i - 2. Row 13, for example, is n = 11: name "^1Player 11", ping
    // 41 and guid 100011. The rows must stand in this order although the datagrams arrived in
    // another.
    for (std::size_t i = 2; i < 14; ++i) {
        const int n = static_cast<int>(i) - 2;
        EXPECT_EQ(table[i].name, "^" + std::to_string(n % 10) + "Player " + std::to_string(n));
        EXPECT_EQ(table[i].ping, 30 + n);
        EXPECT_EQ(table[i].guid, std::to_string(100000 + n));
        EXPECT_EQ(table[i].rate, 25000);
    }
}

TEST_F(ExchangeTest, MapListVariablesAndConfigFiles)
{
    std::vector<ts::GameServer*> games;
    for (auto edition : {ts::Edition::Cod1, ts::Edition::Cod2}) {
        auto c = config(edition);
        // The server reports this as g_password, which is read back below.
        c.joinPassword = "abc";
        games.push_back(&farm.addServer(c));
    }
    games[1]->setPrintChunkSize(200);
    games[1]->setReorder(true); // the listing's second datagram arrives first
    farm.start();
    UdpEndpoint endpoint;
    for (auto* game : games) {
        auto s = clientFor(*game);
        ASSERT_TRUE(queryStatus(endpoint, *s, 0, fastContext()));
        s->update([](ServerState& st) { applyStatusVariables(st); });
        std::vector<std::string> maps;
        ASSERT_TRUE(fetchMapList(endpoint, *s, 0, maps, fastContext()))
            << s->read([](const ServerState& st) { return st.status.codVersion; });
        ASSERT_FALSE(maps.empty());
        EXPECT_TRUE(s->read([](const ServerState& st) { return st.status.mapList.empty(); }))
            << "only the caller's list is filled";
        const auto& stock = ts::stockMaps(game->edition());
        for (const auto& m : maps)
            EXPECT_NE(std::find(stock.begin(), stock.end(), m), stock.end()) << m;
        // Comparing the first entry also checks the order: pieces joined as they arrived would put
        // a later part of the listing in front.
        EXPECT_EQ(maps.front(), stock.front());

        EXPECT_EQ(readVariable(endpoint, *s, 0, "g_password", fastContext()), "abc");
        // The name is written in capitals on purpose: the lookup must find g_gametype regardless
        // of case.
        EXPECT_EQ(readVariable(endpoint, *s, 0, "G_GAMETYPE", fastContext()), "sd");
        // A variable the server does not know yields an empty value, not the text of the server's
        // reply.
        EXPECT_EQ(readVariable(endpoint, *s, 0, "no_such_variable", fastContext()), "");

        std::vector<std::string> cfgs;
        ASSERT_TRUE(fetchConfigList(endpoint, *s, 0, cfgs, fastContext()));
        // Checked first, because the loop below would pass on an empty list without testing
        // anything.
        ASSERT_FALSE(cfgs.empty());
        for (const auto& f : cfgs)
            EXPECT_EQ(f.substr(f.size() - 4), ".cfg") << f;
    }
}

} // namespace
