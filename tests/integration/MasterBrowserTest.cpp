// The master query and the probes against simulated servers and a simulated master, in-process and
// through korvix2-cli.
#include "CliRunner.h"
#include "TestSupport.h"

#include "browser/BrowserRefresh.h"
#include "browser/FoundServers.h"
#include "browser/MasterQuery.h"
#include "browser/ServerProbes.h"
#include "core/UdpEndpoint.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::TempDir;

namespace {

ProbeTiming fastProbes()
{
    ProbeTiming timing;
    timing.probeTimeoutMs = 800;
    timing.pingTimeoutMs = 400;
    return timing;
}

// A farm of CoD2 servers, every `silentEvery`-th one silent, behind a master that sends 50 servers a
// packet.
class MasterFarm : public ::testing::Test
{
protected:
    ts::ServerFarm farm;
    ts::MasterServer* master = nullptr;
    std::vector<ts::GameServer*> servers;
    std::vector<ts::ServerConfig> configs; // as each server was made

    void build(int count, int silentEvery)
    {
        for (int i = 0; i < count; ++i) {
            ts::ServerConfig config;
            config.edition = ts::Edition::Cod2;
            config.hostname = "^2Server " + std::to_string(i);
            config.mapname = i % 2 ? "mp_toujane" : "mp_carentan";
            config.knobs.silent = silentEvery > 0 && i % silentEvery == silentEvery - 1;
            configs.push_back(config);
            servers.push_back(&farm.addServer(config));
        }
        master = &farm.addMaster(0, 50);
        farm.start();
    }

    MasterAddress masterAddress() const { return {"118", "127.0.0.1", std::to_string(master->port())}; }

    // The configuration of each server by its port.
    std::map<std::string, ts::ServerConfig> byPort() const
    {
        std::map<std::string, ts::ServerConfig> ports;
        for (std::size_t i = 0; i < servers.size(); ++i)
            ports[std::to_string(servers[i]->port())] = configs[i];
        return ports;
    }

    std::size_t getinfoTotal() const
    {
        std::size_t total = 0;
        for (const auto* s : servers)
            total += s->getinfoCount();
        return total;
    }
};

TEST_F(MasterFarm, RefreshListsEveryServerOnceAndProbesFillTheAnswers)
{
    build(130, 10);
    UdpEndpoint endpoint(8192);
    const MasterReply reply = queryMaster(endpoint, masterAddress(), "118", 2000);
    ASSERT_TRUE(reply.answered);
    // Three packets, two closed by "\EOT": exactly the announced servers, none from a trailer.
    ASSERT_EQ(reply.servers.size(), servers.size());
    const auto ports = byPort();
    std::set<std::string> seen;
    for (const auto& address : reply.servers) {
        EXPECT_EQ(address.ip, "127.0.0.1");
        EXPECT_TRUE(ports.contains(address.port)) << address.port;
        EXPECT_TRUE(seen.insert(address.port).second) << "twice: " << address.port;
    }

    FoundServerList list;
    list.replace(foundServersFrom(reply.servers, "118", nullptr));
    ServerProbes probes(list, fastProbes());
    probes.start(list.size());
    EXPECT_TRUE(probes.running());
    // The window reads while the workers write.
    while (probes.running())
        EXPECT_EQ(list.snapshot().size(), servers.size());
    probes.wait();
    for (const auto& record : list.snapshot()) {
        const ts::ServerConfig& server = ports.at(record.port);
        SCOPED_TRACE(record.port);
        EXPECT_EQ(record.answered, !server.knobs.silent);
        if (!record.answered) {
            EXPECT_TRUE(record.hostname.empty());
            continue;
        }
        EXPECT_EQ(record.hostname, server.hostname);
        EXPECT_EQ(record.mapname, server.mapname);
        EXPECT_EQ(record.maxclients, "20");
        EXPECT_EQ(record.clients, "0");
    }
    EXPECT_EQ(getinfoTotal(), servers.size());
}

TEST_F(MasterFarm, SilentMasterAndUnknownProtocol)
{
    build(3, 0);
    UdpEndpoint endpoint(8192);
    // A protocol the master has no server for: a reply with nobody.
    const MasterReply none = queryMaster(endpoint, {"6", "127.0.0.1", std::to_string(master->port())}, "6", 2000);
    EXPECT_TRUE(none.answered);
    EXPECT_TRUE(none.servers.empty());
    // Nobody at the address: no answer.
    const MasterReply silent =
        queryMaster(endpoint, {"118", "127.0.0.1", std::to_string(servers[0]->port())}, "118", 300);
    EXPECT_TRUE(servers[0]->waitForDatagramCount(1, std::chrono::seconds(5)));
    EXPECT_FALSE(silent.answered);
}

TEST_F(MasterFarm, RefreshStopsTheLastOneEmptiesTheListsAndStartsAgain)
{
    build(61, 0);
    FoundServerList list;
    ServerProbes probes(list, fastProbes());
    UdpEndpoint endpoint(8192);
    const std::string port = std::to_string(master->port());

    // No usable master: the lists are emptied all the same, nothing is asked.
    list.replace({FoundServer{}});
    list.setShown({0});
    RefreshResult result = refreshFoundServers(list, probes, endpoint, {{"118", "127.0.0.1", ""}}, "118", nullptr);
    EXPECT_EQ(result.outcome, RefreshOutcome::NoMaster);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.shown().empty());
    EXPECT_EQ(master->queryCount(), 0u);

    // Two lines for the protocol: the first is asked.
    const std::vector<MasterAddress> masters{
        {"6", "127.0.0.1", port}, {"118", "127.0.0.1", port}, {"118", "127.0.0.1", std::to_string(servers[0]->port())}};
    result = refreshFoundServers(list, probes, endpoint, masters, "118", nullptr);
    EXPECT_EQ(result.outcome, RefreshOutcome::Started);
    EXPECT_EQ(result.servers, servers.size());
    probes.wait();
    EXPECT_EQ(getinfoTotal(), servers.size());
    EXPECT_TRUE(list.at(60)->answered);

    // A master that does not answer.
    result = refreshFoundServers(list, probes, endpoint, {{"118", "127.0.0.1", std::to_string(servers[0]->port())}},
                                 "118", nullptr, true, 300);
    EXPECT_EQ(result.outcome, RefreshOutcome::NoAnswer);
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(MasterFarm, StopTakesEffectBeforeTheNextServer)
{
    build(120, 1); // every server silent: each probe waits its whole timeout
    FoundServerList list;
    std::vector<ServerAddress> addresses;
    for (const auto* s : servers)
        addresses.push_back({"127.0.0.1", std::to_string(s->port())});
    list.replace(foundServersFrom(addresses, "118", nullptr));
    ProbeTiming timing = fastProbes();
    timing.maxInFlight = 1;
    ServerProbes probes(list, timing);
    probes.start(list.size());
    probes.requestStop();
    probes.wait();
    EXPECT_FALSE(probes.running());
    // Each of the 60 workers asked at most the server it had begun with.
    EXPECT_LE(getinfoTotal(), ServerProbes::kWorkers);
}

TEST_F(MasterFarm, AnsweredOnceThenSilentIsNotAnswered)
{
    build(2, 0);
    FoundServerList list;
    list.replace(foundServersFrom({{"127.0.0.1", std::to_string(servers[0]->port())}}, "118", nullptr));
    ServerProbes probes(list, fastProbes());
    probes.start(1);
    probes.wait();
    EXPECT_TRUE(list.at(0)->answered);
    servers[0]->setSilent(true);
    probes.start(1);
    probes.wait();
    EXPECT_FALSE(list.at(0)->answered);
    EXPECT_EQ(list.at(0)->hostname, configs[0].hostname); // the details stay
}

TEST_F(MasterFarm, PingProbeWritesTheRowShownThen)
{
    build(2, 2); // the second one silent
    FoundServerList list;
    list.replace(foundServersFrom(
        {{"127.0.0.1", std::to_string(servers[0]->port())}, {"127.0.0.1", std::to_string(servers[1]->port())}}, "118",
        nullptr));
    list.setShown({1, 0});
    ServerProbes probes(list, fastProbes());
    probes.ping(1); // shows record 0, which answers
    probes.ping(0); // shows record 1, silent
    probes.ping(5); // no such row
    probes.waitForPings();
    const auto answered = list.at(0);
    EXPECT_TRUE(answered->answered);
    ASSERT_FALSE(answered->ping.empty());
    EXPECT_LT(std::stoi(answered->ping), 400);
    EXPECT_EQ(list.at(1)->ping, "999");
    EXPECT_FALSE(list.at(1)->answered);
    EXPECT_EQ(servers[0]->getstatusCount(), 1u);
}

// A raw socket standing in for a game server, so the test decides who answers what.
class FakeServer
{
public:
    FakeServer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        timeval timeout{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~FakeServer() { close(m_fd); }
    int port() const { return m_port; }
    // The probe's datagram and where it came from.
    std::optional<std::pair<std::string, sockaddr_in>> receive()
    {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return std::nullopt;
        return std::pair(std::string(buffer, static_cast<std::size_t>(n)), from);
    }
    void sendTo(const sockaddr_in& to, std::string_view bytes)
    {
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A flood from elsewhere fills the endpoint's receive queue while nobody reads it. The kernel gives the
// queue's memory back only after a good part of it has been read, so an answer arriving at once would
// be dropped behind the junk: what is queued before the request has to go first.
TEST(MasterQueryTest, AReceiveQueueFilledByAFloodDoesNotHideTheAnswer)
{
    for (int round = 0; round < 20; ++round) {
        UdpEndpoint endpoint(8192);
        UdpEndpoint flood;
        ASSERT_TRUE(flood.setDestination("127.0.0.1", endpoint.localPort()));
        for (int i = 0; i < 5000; ++i)
            ASSERT_TRUE(flood.send("x"));

        // A master that answers the moment the request comes: one server, then the end marker.
        FakeServer master;
        std::thread answer([&master] {
            if (const auto request = master.receive())
                master.sendTo(request->second, std::string("\xff\xff\xff\xffgetserversResponse\n\\") +
                                                   std::string("\x7f\x00\x00\x01\x71\x20", 6) + "\\EOT");
        });
        const MasterReply reply =
            queryMaster(endpoint, {"118", "127.0.0.1", std::to_string(master.port())}, "118", 500);
        answer.join();
        ASSERT_TRUE(reply.answered) << "round " << round;
        ASSERT_EQ(reply.servers.size(), 1u);
        EXPECT_EQ(reply.servers[0].port, "28960");
    }
}

// A master (or someone forging its address) that never sends the last packet: "\EOT" packets without
// end, `perPacket` servers each, `gapMs` apart, until the test ends.
class EndlessMaster
{
public:
    EndlessMaster(int perPacket, int gapMs)
    {
        m_thread = std::thread([this, perPacket, gapMs] {
            const auto request = m_socket.receive();
            if (!request)
                return;
            std::string packet = "\xff\xff\xff\xffgetserversResponse\n";
            for (int i = 0; i < perPacket; ++i)
                packet += "\\" + std::string("\x7f\x00\x00\x01", 4) + static_cast<char>(0x70 + i / 256) +
                          static_cast<char>(i % 256);
            packet += "\\EOT";
            while (!m_stop) {
                m_socket.sendTo(request->second, packet);
                ++m_sent;
                if (gapMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                else if (m_sent % 64 == 0)
                    std::this_thread::yield();
            }
        });
    }
    ~EndlessMaster()
    {
        m_stop = true;
        m_thread.join();
    }
    MasterAddress address() const { return {"118", "127.0.0.1", std::to_string(m_socket.port())}; }

private:
    FakeServer m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

TEST(MasterQueryTest, AMasterThatNeverEndsIsCutByTheLimits)
{
    struct Case
    {
        const char* what;
        int perPacket;
        int gapMs;
        MasterLimits limits;
        std::size_t servers; // exactly this many kept
    };
    const Case cases[] = {
        {"packets", 1, 0, {60000, 40, 20000}, 40},
        {"servers", 100, 0, {60000, 1000, 250}, 250},
        {"time: a slow drip inside every wait", 2, 20, {600, 1000, 20000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EndlessMaster master(c.perPacket, c.gapMs);
        UdpEndpoint endpoint(8192);
        const auto started = std::chrono::steady_clock::now();
        const MasterReply reply = queryMaster(endpoint, master.address(), "118", 2000, c.limits);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(reply.answered);
        EXPECT_TRUE(reply.cut);
        EXPECT_FALSE(reply.stopped);
        if (c.servers)
            EXPECT_EQ(reply.servers.size(), c.servers);
        else
            EXPECT_LE(reply.servers.size(), 2u * 600 / 20 + 2);
        // The deadline holds whatever arrives; generous for a loaded machine, far below "for ever".
        EXPECT_LT(took, std::chrono::milliseconds(c.limits.deadlineMs) + std::chrono::seconds(5));
    }
}

TEST(MasterQueryTest, AStopRequestEndsTheQueryWhileTheMasterKeepsSending)
{
    EndlessMaster master(10, 5);
    UdpEndpoint endpoint(8192);
    int asked = 0;
    const MasterReply reply =
        queryMaster(endpoint, master.address(), "118", 2000, MasterLimits{}, [&asked] { return ++asked > 20; });
    EXPECT_TRUE(reply.stopped);
    EXPECT_FALSE(reply.cut);
    EXPECT_LE(reply.servers.size(), 10u * 21);

    // The program's end reaches a query that waits on a silent master.
    FakeServer silent;
    std::atomic<bool> ending{false};
    endpoint.setCancelFlag(&ending);
    std::thread end([&ending] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ending = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const MasterReply none = queryMaster(endpoint, {"118", "127.0.0.1", std::to_string(silent.port())}, "118", 60000);
    end.join();
    EXPECT_TRUE(none.stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(endpoint.cancelFlag(), &ending) << "the caller's own cancel flag is given back";
}

TEST(ProbeSenderTest, AnswersFromAnotherAddressAreIgnored)
{
    FakeServer probed;
    FakeServer impostor;
    FoundServerList list;
    list.replace(foundServersFrom({{"127.0.0.1", std::to_string(probed.port())}}, "118", nullptr));
    ServerProbes probes(list, fastProbes());
    probes.start(1);
    const auto request = probed.receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->first, "\xFF\xFF\xFF\xFFgetinfo xxx");
    impostor.sendTo(request->second, "\xFF\xFF\xFF\xFFinfoResponse\n\\hostname\\Fake\\mapname\\mp_fake");
    probed.sendTo(request->second, "\xFF\xFF\xFF\xFFinfoResponse\n\\hostname\\Real\\mapname\\mp_real");
    probes.wait();
    EXPECT_TRUE(list.at(0)->answered);
    EXPECT_EQ(list.at(0)->hostname, "Real");
    EXPECT_EQ(list.at(0)->mapname, "mp_real");
}

TEST_F(MasterFarm, CommandLineListsAndProbes)
{
    build(70, 7);
    TempDir dir;
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir / "config").string()};
    const std::string masterText = "127.0.0.1:" + std::to_string(master->port());
    auto run = korvix::test::runCli(
        {"--data-dir", (dir / "data").string(), "master", "--protocol", "118", "--master", masterText}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), servers.size());
    const auto ports = byPort();
    std::set<std::string> seen;
    for (const auto& record : json) {
        const std::string port = std::to_string(record["port"].get<int>());
        ASSERT_TRUE(ports.contains(port));
        EXPECT_TRUE(seen.insert(port).second);
        const ts::ServerConfig& server = ports.at(port);
        EXPECT_EQ(record["answered"], !server.knobs.silent);
        EXPECT_EQ(record["protocol"], 118);
        EXPECT_EQ(record["hostname"], server.knobs.silent ? "" : server.hostname);
        for (const char* key : {"ip", "mapname", "clients", "maxclients", "gametype", "pure", "maxping", "mod", "voice",
                                "pswrd", "country", "countrycode"})
            EXPECT_TRUE(record.contains(key)) << key;
        // Nothing measured a ping: left out, not an empty text.
        EXPECT_FALSE(record.contains("ping")) << record.dump();
    }

    // Without probing: the addresses alone, nothing asked.
    const std::size_t asked = getinfoTotal();
    run = korvix::test::runCli(
        {"--data-dir", (dir / "data").string(), "master", "--protocol", "118", "--master", masterText, "--no-probe"},
        env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), servers.size());
    EXPECT_EQ(getinfoTotal(), asked);

    // The data folder's masterservers.txt names the master; a protocol it lacks is a failure.
    std::filesystem::create_directories(dir / "data");
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "masterservers.txt",
                                       "118:127.0.0.1:" + std::to_string(master->port()) + "\r\n"));
    run =
        korvix::test::runCli({"--data-dir", (dir / "data").string(), "master", "--protocol", "118", "--no-probe"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), servers.size());
    run = korvix::test::runCli({"--data-dir", (dir / "data").string(), "master", "--protocol", "117"}, env);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("117"), std::string::npos);
}

} // namespace
