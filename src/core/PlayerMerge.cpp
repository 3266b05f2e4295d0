/*
 * Keeps one player table per server from two sources: the status reply, which gives names, scores
 * and pings, and the rcon table, which adds slots, GUIDs and addresses. Both merges pair rows by
 * name and by rank among equal names, and use the `stale` mark to find rows that got no partner.
 * The status merge adds and removes rows; the rcon merge never removes one, but takes away its
 * slot. The rcon merge works in three stages: plan the lookups under the lock, make them without
 * it, then apply them under the lock again.
 */
#include "PlayerMerge.h"
#include "storage/TextCase.h"

#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"
#include "storage/Trace.h"

#include <algorithm>
#include <map>

namespace korvix {
namespace {

// What is known of one address. The two flags first ask for a lookup; they are cleared again when
// it is not made, so that an empty text is not taken for a result.
struct Place
{
    bool rangeLooked = false;
    std::string countryCode;
    std::string countryName;
    bool providerLooked = false;
    std::string provider;
};

// The largest size_t, which no row index reaches.
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// For each of `names` (a table in slot order), the merged row with the same name and the same rank
// among the rows of that name, or kNoRow.
std::vector<std::size_t> matchRows(const MergedPlayers& merged, const std::vector<std::string>& names)
{
    // Positions are collected per name in table order. Rows A, B, A give A the positions 0 and 2,
    // so the names A, A, A match 0, 2 and kNoRow.
    std::map<std::string, std::vector<std::size_t>> rowsOf;
    for (std::size_t i = 0; i < merged.size(); ++i)
        rowsOf[merged[i].name].push_back(i);
    std::map<std::string, std::size_t> seen;
    std::vector<std::size_t> matches;
    matches.reserve(names.size());
    for (const auto& name : names) {
        // The count before the increment is the rank: the first occurrence of a name gets 0.
        const std::size_t rank = seen[name]++;
        const auto rows = rowsOf.find(name);
        matches.push_back(rows != rowsOf.end() && rank < rows->second.size() ? rows->second[rank] : kNoRow);
    }
    return matches;
}

std::vector<std::string> rconNames(const RconPlayers& players)
{
    std::vector<std::string> names;
    for (const auto& r : players)
        names.push_back(r.name);
    return names;
}

// Whether a row's place (country, provider) must be looked up for the table's row.
bool needsRange(const MergedPlayer* row, const std::string& ip)
{
    // An empty country code counts as not found yet, so such a row asks again at each rcon merge.
    return !ip.empty() && (!row || row->countryCode.empty() || row->ip != ip);
}

bool needsProvider(const MergedPlayer* row, const std::string& ip)
{
    return !row || row->provider.empty() || row->ip != ip;
}

// The lookups a row will need, decided the way the merge will decide them.
void planLookups(const ServerStatus& server, std::map<std::string, Place>& places)
{
    // Only reads the status, so it can run under a read. The answers are keyed by address, so
    // several players behind one address share one lookup.
    const auto matches = matchRows(server.players, rconNames(server.rconPlayers));
    std::size_t i = 0;
    for (const auto& r : server.rconPlayers) {
        const std::string ip = addressHost(r.address);
        const std::size_t m = matches[i++];
        const MergedPlayer* row = m == kNoRow ? nullptr : &server.players[m];
        Place& p = places[ip];
        if (needsRange(row, ip))
            p.rangeLooked = true;
        if (needsProvider(row, ip))
            p.providerLooked = true;
    }
}

void fillRow(MergedPlayer& a, const RconPlayer& r, GuidDatabase* guids)
{
    // The old address has to be compared before it is overwritten further down; afterwards a
    // change could no longer be seen.
    const std::string ip = addressHost(r.address);
    // Another address is another place: the country and provider of the old one no longer hold.
    if (a.ip != ip) {
        a.countryCode.clear();
        a.countryName.clear();
        a.provider.clear();
    }
    a.num = r.num;
    a.hasSlot = true;
    a.name = r.name;
    a.ping = r.ping;
    a.guid = r.guid;
    a.score = r.score;
    a.lastmsg = r.lastmsg;
    a.address = r.address;
    a.qport = r.qport;
    a.rate = r.rate;
    a.ip = ip;
    // Looked up anew at each merge, since the row may now hold another player's GUID.
    a.guidName = guids ? guids->nameForGuid(guidNumber(r.guid), r.name) : std::string();
}

} // namespace

std::string addressHost(std::string_view address)
{
    // The port is dropped: "host:28960" gives "host". Text without a colon gives an empty host,
    // and fillRow then clears the place of a row that had one.
    const auto colon = address.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(address.substr(0, colon));
}

bool mergeStatusPlayers(Server& server)
{
    // Passes on to the overload for a held status. Code that is already inside an update calls
    // that overload directly.
    return server.update([](ServerState& state) { return mergeStatusPlayers(state.status); });
}

bool mergeStatusPlayers(ServerStatus& server)
{
    bool refetch = false;
    try {
        auto& merged = server.players;
        std::vector<std::string> names;
        std::map<std::string, std::size_t> listed;
        for (const auto& p : server.statusPlayers) {
            names.push_back(p.name);
            ++listed[p.name];
        }
        const auto matches = matchRows(merged, names);
        // Each row is presumed gone until the reply lists it. Rows appended below start with the
        // mark off and so survive the removal at the end.
        for (auto& row : merged)
            row.stale = true;
        // Counted before rows are appended, so it holds the number of old rows per name. With two
        // old rows "Joe" and one listed, 2 > 1 and the row that is kept loses its slot.
        std::map<std::string, std::size_t> rows;
        for (const auto& row : merged)
            ++rows[row.name];
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& p = server.statusPlayers[i];
            if (matches[i] == kNoRow) {
                MergedPlayer row;
                row.name = p.name;
                row.score = p.score;
                row.ping = p.ping;
                merged.push_back(std::move(row));
                refetch = true;
                continue;
            }
            // Taken anew in each pass, because an append may move the rows in memory. The matched
            // positions stay right, as appending happens at the end.
            MergedPlayer& row = merged[matches[i]];
            row.score = p.score;
            row.ping = p.ping;
            row.stale = false;
            // One of several players of this name left, but which one the reply does not say.
            if (rows[p.name] > listed[p.name] && row.hasSlot) {
                row.hasSlot = false;
                refetch = true;
            }
        }
        // Runs from the back, so that a deletion shifts only rows that were already checked.
        for (std::size_t i = merged.size(); i-- > 0;) {
            if (merged[i].stale)
                merged.deleteAt(i);
        }
    } catch (const std::exception& e) {
        trace::failure("getstatus PlayerinfoToInfoaddons", e.what());
    }
    return refetch;
}

void mergeRconPlayers(Server& server, const PlayerLookups& lookups)
{
    try {
        std::map<std::string, Place> places;
        // The lock is held just for the planning. What follows works on `places` alone, until the
        // update below takes the lock again.
        server.read([&](const ServerState& state) { planLookups(state.status, places); });
        for (auto& [ip, place] : places) {
            try {
                if (place.rangeLooked && lookups.ranges && !lookups.ranges->empty()) {
                    const IpRangeRecord& rec = (*lookups.ranges)[lookups.ranges->GetRangesIndexFromIP(ip)];
                    place.countryCode = asciiLower(rec.countryCode);
                    place.countryName = rec.countryName;
                } else {
                    place.rangeLooked = false;
                }
                // Read again for each address, so a shutdown in the middle of the list starts no
                // further provider lookup; the country lookups still run.
                const bool cancelled = lookups.cancel && lookups.cancel->load();
                if (place.providerLooked && lookups.provider && !cancelled)
                    place.provider = lookups.provider(ip, lookups.cancel);
                else
                    place.providerLooked = false;
            } catch (const std::exception& e) {
                // One failed address loses its results, with both flags off, and the others go on.
                place = Place{};
                trace::failure("getstatus StatusToInfoaddons2", e.what());
            }
        }
        server.update([&](ServerState& state) {
            auto& merged = state.status.players;
            // Matched again rather than reused from the planning, since the table may have changed
            // while the lookups ran without the lock. As the results are found by address, a
            // player who appeared meanwhile gets either the answer for his own address or none.
            const auto matches = matchRows(merged, rconNames(state.status.rconPlayers));
            for (auto& row : merged)
                row.stale = true;
            std::vector<MergedPlayer> fresh;
            std::size_t i = 0;
            for (const auto& r : state.status.rconPlayers) {
                const std::size_t m = matches[i++];
                // The reference is used only within this pass: the next new row may make `fresh`
                // move its elements.
                MergedPlayer& row = m == kNoRow ? fresh.emplace_back() : merged[m];
                fillRow(row, r, lookups.guids);
                row.stale = false;
                const auto place = places.find(row.ip);
                if (place != places.end()) {
                    // Fills gaps only. fillRow has just emptied the place if the address changed,
                    // so a country still present belongs to this address.
                    if (row.countryCode.empty() && !row.ip.empty() && place->second.rangeLooked) {
                        row.countryCode = place->second.countryCode;
                        row.countryName = place->second.countryName;
                    }
                    if (row.provider.empty() && place->second.providerLooked)
                        row.provider = place->second.provider;
                }
            }
            // The table is the word on slots: a row it does not list has none now.
            for (auto& row : merged) {
                if (row.stale)
                    row.hasSlot = false;
                row.stale = false;
            }
            for (auto& row : fresh)
                merged.push_back(std::move(row));
        });
    } catch (const std::exception& e) {
        trace::failure("getstatus StatusToInfoaddons", e.what());
    }
}

} // namespace korvix
