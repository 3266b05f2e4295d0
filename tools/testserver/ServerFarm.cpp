/*
 * Serves simulated game and master servers on real UDP sockets from one background thread. Adding
 * a server binds its socket, stores the object and raises a generation counter; the loop notices
 * the new count, copies the endpoint list under the mutex and works on that copy without the lock.
 * Each pass ticks the game servers, waits in poll, hands received datagrams to their server and
 * queues the replies by due time. Servers can be added before start or while the loop runs.
 */
#include "ServerFarm.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace korvix::testserver {
namespace {

constexpr int kMaxPollWaitMs = 250; // knob changes (churn) are noticed at least this often
constexpr int kReceiveBurst = 64;   // datagrams taken from one socket before the others get a turn
constexpr int kReceiveBufferBytes = 1 << 20;

struct Outgoing
{
    int fd = -1;
    sockaddr_in to{};
    std::string bytes;
};

std::string addressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

} // namespace

ServerFarm::ServerFarm(std::string bindAddress) : m_bindAddress(std::move(bindAddress))
{
    // Both ends are non-blocking: the loop can drain the pipe until it is empty, and wake cannot
    // hang on a full one.
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "test server: pipe");
}

ServerFarm::~ServerFarm()
{
    // The thread must be gone first, since it polls and reads the descriptors closed below.
    stop();
    for (const auto& endpoint : m_endpoints)
        ::close(endpoint.fd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

int ServerFarm::bindSocket(std::uint16_t port, std::uint16_t& boundPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, m_bindAddress.c_str(), &address.sin_addr) != 1)
        throw std::system_error(EINVAL, std::generic_category(), "test server: bad bind address " + m_bindAddress);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "test server: socket");
    // Many clients polling at once must not overflow the default buffer.
    const int size = kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, so the bind error is saved first.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(),
                                "test server: bind " + m_bindAddress + ":" + std::to_string(port));
    }
    // For port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    return fd;
}

// Call with m_mutex held. The wake ends a poll already in progress, so the new socket is served
// without waiting for the timeout.
void ServerFarm::addEndpoint(Endpoint endpoint)
{
    m_endpoints.push_back(endpoint);
    m_generation.fetch_add(1);
    wake();
}

GameServer& ServerFarm::addServer(ServerConfig config)
{
    const std::uint16_t wanted = config.port;
    auto server = std::make_unique<GameServer>(std::move(config));
    std::uint16_t port = 0;
    // Binding comes before anything is stored: if it throws, the new server is freed and the farm
    // stays as it was.
    const int fd = bindSocket(wanted, port);
    server->setPort(port);
    GameServer& ref = *server;
    std::lock_guard lock(m_mutex);
    m_servers.push_back(std::move(server));
    addEndpoint({fd, &ref, nullptr});
    return ref;
}

MasterServer& ServerFarm::addMaster(std::uint16_t port, std::size_t serversPerPacket)
{
    auto master = std::make_unique<MasterServer>(serversPerPacket);
    std::uint16_t bound = 0;
    const int fd = bindSocket(port, bound);
    master->setPort(bound);
    MasterServer& ref = *master;
    std::lock_guard lock(m_mutex);
    m_masters.push_back(std::move(master));
    addEndpoint({fd, nullptr, &ref});
    return ref;
}

std::size_t ServerFarm::size() const
{
    std::lock_guard lock(m_mutex);
    return m_servers.size();
}

// Throws std::out_of_range for a bad index. The reference stays valid after the lock is released,
// because each server is its own heap object and does not move when the list grows.
GameServer& ServerFarm::server(std::size_t index)
{
    std::lock_guard lock(m_mutex);
    return *m_servers.at(index);
}

const GameServer& ServerFarm::server(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    return *m_servers.at(index);
}

std::string ServerFarm::reachableAddress() const
{
    return m_bindAddress == "0.0.0.0" ? std::string("127.0.0.1") : m_bindAddress;
}

void ServerFarm::setRconObserver(RconObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
    // No wake here: a loop already waiting keeps the old observer for that pass and picks up the
    // new one at the next.
    m_generation.fetch_add(1);
}

// Copies the pointers first, so m_mutex is not held while the servers' own locks are taken. The
// loop calls this for each datagram a master receives, so the counts are current.
std::vector<MasterEntry> ServerFarm::masterEntries() const
{
    std::vector<const GameServer*> servers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& s : m_servers)
            servers.push_back(s.get());
    }
    std::vector<MasterEntry> entries;
    for (const GameServer* s : servers) {
        MasterEntry e;
        e.ip = reachableAddress();
        e.port = s->port();
        const auto number = [s](std::string_view name) {
            const auto value = s->variable(name);
            return value ? std::atoi(value->c_str()) : 0;
        };
        e.protocol = number("protocol");
        e.maxClients = number("sv_maxclients");
        const auto players = s->players();
        e.clients = static_cast<int>(std::count_if(players.begin(), players.end(),
                                                   [](const Player& p) { return p.state != PlayerState::Zombie; }));
        entries.push_back(std::move(e));
    }
    return entries;
}

// Does nothing while the thread exists. After stop it can run again, because the sockets stay open
// and the flag is cleared.
void ServerFarm::start()
{
    if (m_thread.joinable())
        return;
    m_stopping.store(false);
    m_thread = std::thread([this] { run(); });
}

void ServerFarm::stop()
{
    if (!m_thread.joinable())
        return;
    // The flag goes first: woken before it was set, the loop could go back into poll for up to 250
    // ms.
    m_stopping.store(true);
    wake();
    m_thread.join();
}

void ServerFarm::wake()
{
    const char byte = 1;
    // A failed write is ignored: a full pipe is already readable, so poll returns anyway.
    [[maybe_unused]] const auto written = ::write(m_wakePipe[1], &byte, 1);
}

void ServerFarm::run()
{
    std::vector<Endpoint> endpoints;
    std::vector<pollfd> fds;
    RconObserver observer;
    unsigned seenGeneration = ~0u;
    // Equal due times keep their insertion order, so the datagrams of one reply leave in order.
    std::multimap<Clock::time_point, Outgoing> queue;
    std::string buffer(65536, '\0');

    while (!m_stopping.load()) {
        if (m_generation.load() != seenGeneration) {
            std::lock_guard lock(m_mutex);
            // Read again under the lock that guards changes to the counter, so the number matches
            // the lists copied here.
            seenGeneration = m_generation.load();
            endpoints = m_endpoints;
            observer = m_observer;
            // The pipe takes index 0, so endpoint i sits at fds[i + 1].
            fds.assign(1, pollfd{m_wakePipe[0], POLLIN, 0});
            for (const auto& endpoint : endpoints)
                fds.push_back(pollfd{endpoint.fd, POLLIN, 0});
        }

        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::milliseconds(kMaxPollWaitMs);
        for (const auto& endpoint : endpoints) {
            if (endpoint.game)
                next = std::min(next, endpoint.game->tick(now));
        }
        if (!queue.empty())
            next = std::min(next, queue.begin()->first);
        // Rounded up, or a reply due in 0.4 ms would give a timeout of 0 and the loop would spin
        // until then. A time already past gives 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(next - now, Clock::duration::zero()));
        const int timeout = static_cast<int>(std::min<long long>(wait.count(), kMaxPollWaitMs));

        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) { }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const Endpoint& endpoint = endpoints[i - 1];
            for (int n = 0; n < kReceiveBurst; ++n) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t received = ::recvfrom(endpoint.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
                // Nothing more to read on this socket. An empty datagram returns 0 and is still
                // handed on.
                if (received < 0)
                    break;
                const std::string_view datagram(buffer.data(), static_cast<std::size_t>(received));
                const Clock::time_point arrived = Clock::now();
                // A datagram the simulation cannot handle is dropped; the farm keeps serving.
                try {
                    if (endpoint.game) {
                        GameServer::Reply reply = endpoint.game->receive(datagram, addressText(from), arrived);
                        // The observer runs on this thread without m_mutex held, so a slow one
                        // holds up all servers.
                        if (reply.rcon && observer)
                            observer(*endpoint.game, *reply.rcon);
                        for (auto& bytes : reply.datagrams)
                            queue.emplace(arrived + reply.delay, Outgoing{endpoint.fd, from, std::move(bytes)});
                    } else if (endpoint.master) {
                        for (auto& bytes : endpoint.master->receive(datagram, masterEntries()))
                            queue.emplace(arrived, Outgoing{endpoint.fd, from, std::move(bytes)});
                    }
                } catch (const std::exception&) {
                }
            }
        }

        // The clock is read again so that replies without a delay leave in this same pass. Replies
        // still queued when the loop ends are not sent.
        now = Clock::now();
        while (!queue.empty() && queue.begin()->first <= now) {
            const Outgoing& out = queue.begin()->second;
            ::sendto(out.fd, out.bytes.data(), out.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&out.to),
                     sizeof out.to);
            queue.erase(queue.begin());
        }
    }
}

} // namespace korvix::testserver
