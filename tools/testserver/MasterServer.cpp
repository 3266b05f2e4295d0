/*
 * Answers server list requests without touching a socket: one request datagram goes in, a list of
 * reply packets comes out. receive checks the request before it takes the lock, then filters the
 * caller's servers followed by the entries added by hand, and splits the result into packets. The
 * mutex guards the extra entries, the packet size and the query counter.
 */
#include "MasterServer.h"

#include "CommandLine.h"
#include "VariableTable.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>

namespace korvix::testserver {

// At least one entry per packet: with zero, the packing loop in receive would never advance and
// never end.
MasterServer::MasterServer(std::size_t serversPerPacket) : m_perPacket(std::max<std::size_t>(serversPerPacket, 1))
{
}

void MasterServer::addEntry(MasterEntry entry)
{
    std::lock_guard lock(m_mutex);
    m_extra.push_back(std::move(entry));
}

void MasterServer::setServersPerPacket(std::size_t count)
{
    std::lock_guard lock(m_mutex);
    m_perPacket = std::max<std::size_t>(count, 1);
}

std::size_t MasterServer::queryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queries;
}

std::vector<std::string> MasterServer::receive(std::string_view datagram, const std::vector<MasterEntry>& farmServers)
{
    constexpr std::string_view outOfBand = "\xFF\xFF\xFF\xFF";
    if (datagram.substr(0, outOfBand.size()) != outOfBand)
        return {};
    std::string_view line = datagram.substr(outOfBand.size());
    // The explicit length keeps the zero in the search set, so the line ends at the first newline
    // or zero.
    line = line.substr(0, line.find_first_of(std::string_view("\n\0", 2)));
    const auto words = tokenize(line);
    if (words.size() < 2 || !equalsNoCase(words[0], "getservers"))
        return {};
    int protocol = 0;
    const auto [end, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), protocol);
    // The whole word must be a number: "118x" stops at the x and gets no reply.
    if (ec != std::errc() || end != words[1].data() + words[1].size())
        return {};
    bool wantEmpty = false;
    bool wantFull = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        wantEmpty = wantEmpty || equalsNoCase(words[i], "empty");
        wantFull = wantFull || equalsNoCase(words[i], "full");
    }

    std::lock_guard lock(m_mutex);
    ++m_queries;
    std::vector<MasterEntry> listed;
    auto consider = [&](const MasterEntry& e) {
        if (e.protocol != protocol)
            return;
        if (e.clients == 0 && !wantEmpty)
            return;
        if (e.maxClients > 0 && e.clients >= e.maxClients && !wantFull)
            return;
        listed.push_back(e);
    };
    std::for_each(farmServers.begin(), farmServers.end(), consider);
    std::for_each(m_extra.begin(), m_extra.end(), consider);

    std::vector<std::string> packets;
    std::size_t i = 0;
    // Runs at least once, so an empty list still gets a header and an end mark. With 250 entries
    // and 100 per packet, three packets take 100, 100 and 50.
    do {
        std::string packet(outOfBand);
        packet += std::string_view("getserversResponse\n\0", 20);
        for (std::size_t n = 0; n < m_perPacket && i < listed.size(); ++n, ++i) {
            in_addr address{};
            // An entry whose address does not parse is left out but still uses up its place in the
            // packet.
            if (inet_pton(AF_INET, listed[i].ip.c_str(), &address) != 1)
                continue;
            const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
            packet += '\\';
            packet.append(reinterpret_cast<const char*>(bytes), 4);
            // Port 28960 is 0x7120 and goes out as 0x71, 0x20.
            packet += static_cast<char>(listed[i].port >> 8);
            packet += static_cast<char>(listed[i].port & 0xFF);
        }
        packet += i < listed.size() ? "\\EOT" : "\\EOF";
        packets.push_back(std::move(packet));
    } while (i < listed.size());
    return packets;
}

} // namespace korvix::testserver
