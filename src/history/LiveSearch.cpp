#include "history/LiveSearch.h"

#include "storage/TextCase.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace korvix::history {

namespace {

// The name as the grids show it: every "^" and the character after it are not drawn.
std::string visibleLower(std::string_view name)
{
    std::string visible;
    visible.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '^') {
            ++i;
            continue;
        }
        visible += asciiLower(name[i]);
    }
    return visible;
}

std::optional<std::uint32_t> ipv4(std::string_view text)
{
    std::uint32_t value = 0;
    int octets = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (octets < 4) {
        unsigned octet = 0;
        const auto [next, error] = std::from_chars(at, end, octet);
        if (error != std::errc() || next == at || octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
        ++octets;
        at = next;
        if (octets < 4) {
            if (at == end || *at != '.')
                return std::nullopt;
            ++at;
        }
    }
    if (at != end)
        return std::nullopt;
    return value;
}

bool inBlock(std::string_view cidr, std::string_view ip)
{
    const auto slash = cidr.find('/');
    const auto network = ipv4(cidr.substr(0, slash));
    const auto address = ipv4(ip);
    unsigned bits = 0;
    const std::string_view bitText = cidr.substr(slash + 1);
    const auto [next, error] = std::from_chars(bitText.data(), bitText.data() + bitText.size(), bits);
    if (!network || !address || error != std::errc() || next != bitText.data() + bitText.size() || bits > 32)
        return false;
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*network & mask) == (*address & mask);
}

} // namespace

bool nameHolds(std::string_view name, std::string_view fragment)
{
    const std::string wanted = visibleLower(fragment);
    return !wanted.empty() && visibleLower(name).find(wanted) != std::string::npos;
}

bool addressMatches(const Query& query, std::string_view ip)
{
    if (ip.empty())
        return false;
    switch (query.kind) {
    case Query::Kind::Address:
        return ip == query.text;
    case Query::Kind::AddressPrefix: {
        if (query.text.find('/') != std::string::npos)
            return inBlock(query.text, ip);
        std::string_view prefix = query.text;
        if (prefix.ends_with('.'))
            prefix.remove_suffix(1);
        // Whole octets: "81.2.6" is not the start of "81.2.69.1".
        return ip == prefix || (ip.starts_with(prefix) && ip.size() > prefix.size() && ip[prefix.size()] == '.');
    }
    case Query::Kind::Name:
    case Query::Kind::Guid:
        break;
    }
    return false;
}

bool playerMatches(const Query& query, std::string_view guid, std::string_view name, std::string_view ip)
{
    switch (query.kind) {
    case Query::Kind::Name:
        return nameHolds(name, query.text);
    case Query::Kind::Guid:
        return guid == query.text || nameHolds(name, query.text);
    case Query::Kind::Address:
    case Query::Kind::AddressPrefix:
        return addressMatches(query, ip);
    }
    return false;
}

std::vector<LiveMatch> findLivePlayers(const Query& query, const std::vector<LiveServer>& servers)
{
    std::vector<LiveMatch> matches;
    for (std::size_t s = 0; s < servers.size(); ++s) {
        const LiveServer& server = servers[s];
        for (std::size_t p = 0; p < server.players.size(); ++p) {
            const MergedPlayer& player = server.players[p];
            if (playerMatches(query, player.guid, player.name, player.ip))
                matches.push_back({s, p, server.server, server.serverName, player});
        }
    }
    return matches;
}

} // namespace korvix::history
