#pragma once

#include "browser/FoundServers.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

class IpRanges;
class UdpEndpoint;

// One line of masterservers.txt: "protocol:host:port".
struct MasterAddress
{
    std::string protocol;
    std::string host;
    std::string port;

    friend bool operator==(const MasterAddress&, const MasterAddress&) = default;
};

inline constexpr std::string_view kMasterTableFile = "masterservers.txt";

// Lines ended by CR LF or LF; empty lines skipped; each other line split at ":" into protocol, host
// and port (missing fields empty, further ones ignored, nothing trimmed), in file order.
std::vector<MasterAddress> parseMasterTable(std::string_view text);
// The file's table; empty when it does not exist.
std::vector<MasterAddress> loadMasterTable(const std::filesystem::path& path);
// The first entry for the protocol; none when there is none or its host or port is empty.
std::optional<MasterAddress> findMaster(const std::vector<MasterAddress>& table, std::string_view protocol);

// The request: four 0xFF bytes and "getservers PROTOCOL empty full".
std::string getserversRequest(std::string_view protocol);

struct ServerAddress
{
    std::string ip;
    std::string port;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// One reply packet: "getserversResponse" after the four 0xFF bytes, then "\" and six bytes per server
// (four address bytes, the port big-endian), closed by "\EOT" (more packets follow) or "\EOF" (the
// last one). The six bytes are taken by count, so a 0x5C among them is data; the trailer is never a
// server. A packet with another header gives nothing. `last` tells whether it was the last one.
// Entries no game server can have (0.0.0.0/8, multicast and above, port 0) are dropped: probing them
// would send datagrams to broadcast or multicast groups on the master's word.
std::vector<ServerAddress> parseMasterPacket(std::string_view packet, bool* last = nullptr);

// Whether an address from a master's list can be a game server's; loopback can (a local master).
bool isProbeableAddress(unsigned a, unsigned b, unsigned c, unsigned d, unsigned port);

// What one master query may cost, whatever the master (or someone forging its address) sends.
struct MasterLimits
{
    int deadlineMs = 15000;
    std::size_t maxPackets = 1000;
    std::size_t maxServers = 20000;
};

struct MasterReply
{
    bool answered = false;              // at least one reply packet came
    bool cut = false;                   // a limit ended the reading before the last packet
    bool stopped = false;               // the caller's stop request ended it
    std::vector<ServerAddress> servers; // in the master's order
};

// Sends the request to the master and reads its packets until the last one, until one wait of
// `waitMs` brings nothing, until a limit is reached or until `stop` says so (asked between packets
// and while waiting, with the endpoint's idle hook). Only datagrams from the master's own address
// count.
MasterReply queryMaster(UdpEndpoint& endpoint, const MasterAddress& master, std::string_view protocol,
                        int waitMs = 3000, const MasterLimits& limits = {}, const std::function<bool()>& stop = {});

// Records for the addresses: protocol as asked, not answered, the country from the ranges (name, and
// code in lower case) when a table is given.
std::vector<FoundServer> foundServersFrom(const std::vector<ServerAddress>& servers, std::string_view protocol,
                                          const IpRanges* ranges);

} // namespace korvix
