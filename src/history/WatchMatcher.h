#pragma once

#include "history/WatchList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvix::history {

// Why a value cannot be watched; nullopt when it can. A GUID is digits, not 0; a name pattern needs at
// least one character besides colour codes and `*` (a pattern for everybody would alert on every
// join); an address is a whole IPv4 address or a CIDR range.
std::optional<std::string> checkWatchValue(WatchEntry::Kind kind, const std::string& value);

// Whether the rcon table's GUID names a key: the games show 0 for a player without one.
bool isPlayerKey(std::string_view guid);

// A player as the watch list looks at him.
struct WatchedPlayer
{
    std::string guid;
    std::string name; // with colour codes
    std::string ip;

    bool operator==(const WatchedPlayer&) const = default;
};

// The watch list prepared for matching many players per second: GUIDs, whole names and single
// addresses in hash tables, CIDR ranges in one table per prefix length, and patterns with `*` found
// through a three-letter piece of their longest literal part, so that a player is compared with the
// few patterns that can match him. Immutable once built: workers share one through a shared_ptr.
class WatchMatcher
{
public:
    explicit WatchMatcher(const std::vector<WatchEntry>& entries);

    // The oldest entry the player matches.
    std::optional<WatchId> match(const WatchedPlayer& player) const;
    const WatchEntry* entry(WatchId id) const;
    std::size_t size() const { return m_entries.size(); }

    // The pattern rule alone, on plain names (see plainName): `*` is any run of characters.
    static bool patternMatches(std::string_view plainPattern, std::string_view plainName);

private:
    struct Pattern
    {
        std::string plain; // colour codes gone, upper case, runs of `*` as one
        WatchId id = 0;
    };
    void better(std::optional<WatchId>& best, WatchId candidate) const;

    std::unordered_map<WatchId, WatchEntry> m_entries;
    std::unordered_map<std::string, WatchId> m_guids;
    std::unordered_map<std::string, WatchId> m_names;        // plain whole names
    std::unordered_map<std::uint32_t, WatchId> m_ranges[33]; // by prefix length, keyed by the network
    std::vector<int> m_prefixLengths;                        // those in use, longest first
    std::vector<Pattern> m_patterns;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> m_byPiece; // three letters -> patterns
    std::vector<std::size_t> m_unindexed; // patterns without three literal letters in a row
};

// Who of the watched players is new on a server: a player gives one alert per server until he is
// gone from it, and one again when he comes back. Any thread; the matching runs under one lock. A
// server whose set did not change costs its fingerprint alone, a player who stays his hash: only the
// players new on a server are matched.
class WatchTracker
{
public:
    struct Arrival
    {
        WatchId entry = 0;
        WatchedPlayer player;
    };

    // A new list (from the store, after an entry was added or removed); the players already alerted
    // on stay so while they stay.
    void setMatcher(std::shared_ptr<const WatchMatcher> matcher);
    std::shared_ptr<const WatchMatcher> matcher() const;

    // The whole current player set of a server that answered; gives the watched players who were
    // not on it at the last set.
    std::vector<Arrival> update(const std::string& server, const std::vector<WatchedPlayer>& players);

    // Who a watched player is, for his one alert per visit: the same as one before when both have
    // the same GUID, or the same name (colour codes and case aside). So a player first seen in the
    // status reply, without GUID and address, is still himself once the rcon table gives them, and a
    // keyed player stays himself when he renames.
    struct Identity
    {
        std::uint64_t key = 0; // of his GUID; 0 without one
        std::uint64_t name = 0;
        bool sameAs(const Identity& other) const { return (key != 0 && key == other.key) || name == other.name; }
    };
    static Identity identity(const WatchedPlayer& player);

private:
    // A player of the last set by the hash of his guid, name and address, with what he matched.
    struct Known
    {
        std::uint64_t hash = 0;
        std::optional<WatchId> match;
    };
    struct ServerMemory
    {
        std::uint64_t fingerprint = 0;
        std::uint64_t generation = 0;
        std::vector<Known> players;
        std::vector<Identity> alerted; // the watched players on the server
    };

    mutable std::mutex m_lock;
    std::shared_ptr<const WatchMatcher> m_matcher;
    std::uint64_t m_generation = 1;
    std::unordered_map<std::string, ServerMemory> m_servers;
};

} // namespace korvix::history
