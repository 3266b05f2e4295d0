#pragma once

#include "core/ActionLog.h"
#include "storage/Result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvix::history {

class WatchList;

// Times are whole seconds since the Unix epoch (UTC). Texts are the program's Windows-1252 game
// texts, as everywhere below the UI: names keep their colour codes.
using Seconds = std::int64_t;
using PlayerId = std::int64_t;

// The system clock in those seconds.
inline Seconds secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One player as one poll of one server saw him.
struct Sighting
{
    std::string guid;        // from the rcon table; empty where the server gave none
    std::string name;        // with colour codes
    std::string ip;          // host part of the address; empty without rcon rights
    std::string countryCode; // "DE"; empty when unknown
    std::string provider;    // reverse name of the address; empty when unknown
};

// The whole current player set of one server at one poll. A player of the previous set who is not
// in this one has ended his session there (at the time of the last set that had him).
struct ServerPlayers
{
    Seconds time = 0;
    std::string server; // "IP:PORT" as the server list holds it
    std::vector<Sighting> players;
};

// One five-minute sample of a server's state, for graphs.
struct ServerSample
{
    Seconds time = 0;
    std::string server;
    int players = 0;
    int maxClients = 0;
    int ping = 0;
    std::string map;
    std::string gametype;

    bool operator==(const ServerSample&) const = default;
};

// What a search is asked for, read from the text an admin types.
struct Query
{
    enum class Kind {
        Name,          // a fragment of a visible name (colour codes ignored, case ignored)
        Guid,          // all digits: a GUID (also tried as a name fragment)
        Address,       // a whole IPv4 address
        AddressPrefix, // "81.2." or "81.2.69" or a CIDR "81.2.0.0/16"
    };
    Kind kind = Kind::Name;
    std::string text; // as typed, trimmed
};
// How the search field and the CLI read a query; nothing usable (empty, blanks) gives nothing.
std::optional<Query> parseQuery(const std::string& text);

struct PlayerSummary
{
    PlayerId id = 0;
    std::string guid;     // empty for a player known by name and address only
    std::string lastName; // the name seen last
    std::string lastIp;
    std::string lastServer;
    Seconds lastSeen = 0;
};

struct NameUse
{
    std::string name;
    Seconds firstSeen = 0;
    Seconds lastSeen = 0;
    std::int64_t count = 0; // sightings (at most one a minute is counted)
};

struct AddressUse
{
    std::string ip;
    std::string countryCode;
    std::string provider;
    Seconds firstSeen = 0;
    Seconds lastSeen = 0;
    std::int64_t count = 0;
};

struct Session
{
    std::string server;
    Seconds start = 0;
    Seconds end = 0; // the last sighting; still open while the player is on the server
    bool open = false;
};

// Everything the store keeps about one player, newest first in every list.
struct PlayerProfile
{
    PlayerSummary player;
    std::vector<NameUse> names;
    std::vector<AddressUse> addresses;
    std::vector<Session> sessions;
    std::vector<ActionRecord> actions; // from actions.log, matched by GUID, else by name on that server
};

// The player history: every player seen, his names, addresses, sessions and the admin's actions,
// and the servers' samples. One object is one connection: the recorder's writer thread owns one,
// the windows read through another. An implementation for a shared database server can follow
// behind this interface without touching the windows.
class PlayerHistory
{
public:
    virtual ~PlayerHistory() = default;

    // Writing (the recorder's thread). One call is one transaction.
    virtual Result<void> recordPlayers(const std::vector<ServerPlayers>& batch) = 0;
    virtual Result<void> recordSamples(const std::vector<ServerSample>& samples) = 0;
    virtual Result<void> recordActions(const std::vector<ActionRecord>& actions) = 0;
    // How many bytes of actions.log have been indexed, so that the index reads on from there and an
    // action whose player's history was deleted never comes back. A store that keeps no mark reads
    // the whole log each time (recording the same action twice keeps it once).
    virtual Result<std::int64_t> actionLogIndexed() { return std::int64_t{0}; }
    virtual Result<void> setActionLogIndexed(std::int64_t) { return {}; }
    // Removes rows older than `before`, at most `maxRows` of them; gives how many went.
    virtual Result<std::int64_t> prune(Seconds before, std::int64_t maxRows) = 0;
    // Removes everything about one player (names, addresses, sessions, indexed actions).
    virtual Result<void> deletePlayer(PlayerId id) = 0;

    // Reading.
    virtual Result<std::vector<PlayerSummary>> search(const Query& query, std::size_t limit) = 0;
    virtual Result<PlayerProfile> profile(PlayerId id) = 0;
    virtual Result<std::vector<ServerSample>> samples(const std::string& server, Seconds since) = 0;

    // The watch list kept in the same store, on this connection; null where the store keeps none.
    virtual WatchList* watchList() { return nullptr; }
};

} // namespace korvix::history
