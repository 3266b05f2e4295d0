#pragma once

#include "GameServer.h"
#include "MasterServer.h"
#include "ServerConfig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvix::testserver {

// Game servers (and optionally master servers), each on its own UDP port of one address, served by
// a single background thread that polls all sockets. Replies wait in a timed queue, so a server's
// delay never holds up another server.
//
//     ServerFarm farm;                       // 127.0.0.1
//     GameServer& cod2 = farm.addServer(config);
//     farm.start();
//     ... talk to 127.0.0.1:cod2.port() ...
class ServerFarm
{
public:
    using RconObserver = std::function<void(const GameServer&, const RconLogEntry&)>;

    explicit ServerFarm(std::string bindAddress = "127.0.0.1");
    ~ServerFarm();
    ServerFarm(const ServerFarm&) = delete;
    ServerFarm& operator=(const ServerFarm&) = delete;

    // Binds the server's socket at once (config.port, 0 for an ephemeral one); throws
    // std::system_error when the port cannot be bound. Allowed while the farm runs.
    GameServer& addServer(ServerConfig config);
    // A master server listing every game server of the farm (and its own extra entries).
    MasterServer& addMaster(std::uint16_t port = 0, std::size_t serversPerPacket = 100);

    void start();
    void stop(); // sockets stay bound until the farm is destroyed
    bool running() const { return m_thread.joinable(); }

    std::size_t size() const;
    GameServer& server(std::size_t index);
    const GameServer& server(std::size_t index) const;
    const std::string& bindAddress() const { return m_bindAddress; }
    // The address clients reach the farm's servers at (the bind address, or 127.0.0.1 for 0.0.0.0).
    std::string reachableAddress() const;

    // Called on the farm's thread for every rcon request a server logs.
    void setRconObserver(RconObserver observer);

private:
    struct Endpoint
    {
        int fd = -1;
        GameServer* game = nullptr;
        MasterServer* master = nullptr;
    };

    int bindSocket(std::uint16_t port, std::uint16_t& boundPort);
    void addEndpoint(Endpoint endpoint);
    std::vector<MasterEntry> masterEntries() const;
    void run();
    void wake();

    const std::string m_bindAddress;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<GameServer>> m_servers;
    std::vector<std::unique_ptr<MasterServer>> m_masters;
    std::vector<Endpoint> m_endpoints;
    RconObserver m_observer;
    std::atomic<unsigned> m_generation{0};
    std::atomic<bool> m_stopping{false};
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace korvix::testserver
