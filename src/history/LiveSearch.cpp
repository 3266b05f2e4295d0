#include "history/LiveSearch.h"

#include "history/HistoryText.h"

#include "core/ServerList.h"
#include "storage/Cp1252.h"
#include "storage/Numbers.h"

#include <nlohmann/json.hpp>

namespace korvix::history {

bool nameHolds(std::string_view name, std::string_view fragment)
{
    // As the store compares names, so that a player found online is found in the history too.
    const std::string wanted = plainName(fragment);
    return !wanted.empty() && plainName(name).find(wanted) != std::string::npos;
}

bool addressMatches(const Query& query, std::string_view ip)
{
    const auto range = addressRange(query);
    const auto address = parseIpv4(ip);
    return range && address && range->first <= *address && *address <= range->last;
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

std::vector<LiveServer> liveServers(const ServerList& servers)
{
    std::vector<LiveServer> tables;
    tables.reserve(servers.count());
    for (std::size_t i = 0; i < servers.count(); ++i) {
        tables.push_back(servers.at(i)->read([](const ServerState& state) {
            return LiveServer{state.settings.ip + ":" + std::to_string(state.settings.port), state.settings.name,
                              std::vector<MergedPlayer>(state.status.players.begin(), state.status.players.end())};
        }));
    }
    return tables;
}

std::string liveMatchesJson(const std::vector<LiveMatch>& matches)
{
    nlohmann::json out = nlohmann::json::array();
    for (const LiveMatch& match : matches) {
        const auto guid = decimalInt(match.player.guid);
        out.push_back({{"server", match.server},
                       {"servername", cp1252::toUtf8(match.serverName)},
                       {"name", cp1252::toUtf8(match.player.name)},
                       {"guid", guid ? nlohmann::json(*guid) : nlohmann::json()},
                       {"ip", cp1252::toUtf8(match.player.ip)},
                       {"slot", match.player.hasSlot ? nlohmann::json(match.player.num) : nlohmann::json()}});
    }
    return out.dump();
}

} // namespace korvix::history
