#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::testserver {

// A server as a master server lists it.
struct MasterEntry
{
    std::string ip; // dotted decimal
    std::uint16_t port = 0;
    int protocol = 0;
    int clients = 0;
    int maxClients = 0;
};

// The Activision master's side of "getservers <protocol> [empty] [full]": "getserversResponse\n\0",
// then "\" and six address bytes (port big-endian) per server; every packet but the last ends
// "\EOT", the last "\EOF". Empty and full servers are listed only when the request asks for them.
class MasterServer
{
public:
    explicit MasterServer(std::size_t serversPerPacket = 100);
    MasterServer(const MasterServer&) = delete;
    MasterServer& operator=(const MasterServer&) = delete;

    std::uint16_t port() const { return m_port.load(); }
    void setPort(std::uint16_t port) { m_port.store(port); }

    void addEntry(MasterEntry entry); // listed besides the farm's own servers
    void setServersPerPacket(std::size_t count);
    std::size_t queryCount() const;

    // The reply datagrams to one request, given the farm's servers as they are now.
    std::vector<std::string> receive(std::string_view datagram, const std::vector<MasterEntry>& farmServers);

private:
    std::atomic<std::uint16_t> m_port{0};
    mutable std::mutex m_mutex;
    std::vector<MasterEntry> m_extra;
    std::size_t m_perPacket;
    std::size_t m_queries = 0;
};

} // namespace korvix::testserver
