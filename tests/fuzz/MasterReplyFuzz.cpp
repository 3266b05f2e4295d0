// Arbitrary bytes as one master reply packet: every server comes from six bytes after a "\", so a
// packet yields at most (size - header) / 7 of them, each a valid dotted address and port that a
// game server can have.
#include "browser/MasterQuery.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool validOctets(const std::string& ip)
{
    int parts = 0;
    std::size_t pos = 0;
    while (pos <= ip.size()) {
        const auto dot = ip.find('.', pos);
        const std::string part = ip.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty() || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    return parts == 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    bool last = false;
    const auto servers = korvix::parseMasterPacket(packet, &last);
    constexpr std::size_t header = 22;
    if (size < header ? !servers.empty() : servers.size() > (size - header) / 7)
        std::abort();
    for (const auto& server : servers) {
        if (!validOctets(server.ip) || server.port.empty() || std::stoi(server.port) > 65535)
            std::abort();
        // Nothing a probe must not be sent to: port 0, 0.0.0.0/8, multicast, reserved, broadcast.
        const int first = std::stoi(server.ip.substr(0, server.ip.find('.')));
        if (std::stoi(server.port) == 0 || first == 0 || first >= 224)
            std::abort();
    }
    return 0;
}
