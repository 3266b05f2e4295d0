#pragma once

#include "core/MergedPlayers.h"
#include "history/PlayerHistory.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {
class ServerList;
}

namespace korvix::history {

// How one player matches a query, the same for the store's fakes, the live tables and the command
// line: a name fragment against the visible name (colour codes and ASCII case ignored), a GUID
// exactly (or, being digits, as a name fragment), an address exactly, an address prefix by whole
// octets or as a CIDR block.
bool nameHolds(std::string_view name, std::string_view fragment);
bool addressMatches(const Query& query, std::string_view ip);
bool playerMatches(const Query& query, std::string_view guid, std::string_view name, std::string_view ip);

// One polled server's current players, as its snapshot holds them.
struct LiveServer
{
    std::string server;     // "IP:PORT"
    std::string serverName; // the host name, colour codes kept
    std::vector<MergedPlayer> players;
};

struct LiveMatch
{
    std::size_t serverIndex = 0; // into the searched list
    std::size_t playerIndex = 0; // into that server's players
    std::string server;
    std::string serverName;
    MergedPlayer player;
};

// Every current player who matches, in the order of the servers and their tables.
std::vector<LiveMatch> findLivePlayers(const Query& query, const std::vector<LiveServer>& servers);

// Every listed server's current players, as the last polls merged them (each server's lock taken
// once, briefly).
std::vector<LiveServer> liveServers(const ServerList& servers);
// The matches as `find` prints them, UTF-8 JSON: [{"server","servername","name","guid","ip","slot"}];
// "guid" a number or null, "slot" a number or null where the rcon table gave none.
std::string liveMatchesJson(const std::vector<LiveMatch>& matches);

} // namespace korvix::history
