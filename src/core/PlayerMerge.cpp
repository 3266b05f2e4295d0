#include "PlayerMerge.h"
#include "storage/TextCase.h"

#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"
#include "storage/Trace.h"

#include <algorithm>
#include <map>

namespace korvix {
namespace {

struct Place
{
    bool rangeLooked = false;
    std::string countryCode;
    std::string countryName;
    bool providerLooked = false;
    std::string provider;
};

// The lookups a row will need, decided the way the merge will decide them.
void planLookups(const ServerStatus& server, std::map<std::string, Place>& places)
{
    for (const auto& r : server.rconPlayers) {
        const std::string ip = addressHost(r.address);
        const auto m = std::find_if(server.players.begin(), server.players.end(),
                                    [&](const MergedPlayer& a) { return a.name == r.name; });
        const bool exists = m != server.players.end();
        Place& p = places[ip];
        if (!ip.empty() && (!exists || m->countryCode.empty()))
            p.rangeLooked = true;
        if (!exists || m->provider.empty())
            p.providerLooked = true;
    }
}

void fillRow(MergedPlayer& a, const RconPlayer& r, GuidDatabase* guids)
{
    a.num = r.num;
    a.name = r.name;
    a.ping = r.ping;
    a.guid = r.guid;
    a.score = r.score;
    a.lastmsg = r.lastmsg;
    a.address = r.address;
    a.qport = r.qport;
    a.rate = r.rate;
    a.ip = addressHost(r.address);
    a.guidName = guids ? guids->nameForGuid(guidNumber(r.guid), r.name) : std::string();
}

} // namespace

std::string addressHost(std::string_view address)
{
    const auto colon = address.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(address.substr(0, colon));
}

bool mergeStatusPlayers(Server& server)
{
    return server.update([](ServerState& state) { return mergeStatusPlayers(state.status); });
}

bool mergeStatusPlayers(ServerStatus& server)
{
    bool added = false;
    try {
        auto& merged = server.players;
        for (auto& row : merged)
            row.stale = true;
        for (const auto& p : server.statusPlayers) {
            bool matched = false;
            for (auto& row : merged) {
                if (row.name == p.name) {
                    row.score = p.score;
                    row.ping = p.ping;
                    row.stale = false;
                    matched = true;
                }
            }
            if (!matched) {
                MergedPlayer row;
                row.name = p.name;
                row.score = p.score;
                row.ping = p.ping;
                merged.push_back(std::move(row));
                added = true;
            }
        }
        for (std::size_t i = merged.size(); i-- > 0;) {
            if (merged[i].stale)
                merged.deleteAt(i);
        }
    } catch (const std::exception& e) {
        trace::failure("getstatus PlayerinfoToInfoaddons", e.what());
    }
    return added;
}

void mergeRconPlayers(Server& server, const PlayerLookups& lookups)
{
    try {
        std::map<std::string, Place> places;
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
                const bool cancelled = lookups.cancel && lookups.cancel->load();
                if (place.providerLooked && lookups.provider && !cancelled)
                    place.provider = lookups.provider(ip, lookups.cancel);
                else
                    place.providerLooked = false;
            } catch (const std::exception& e) {
                place = Place{};
                trace::failure("getstatus StatusToInfoaddons2", e.what());
            }
        }
        server.update([&](ServerState& state) {
            auto& merged = state.status.players;
            for (const auto& r : state.status.rconPlayers) {
                const auto m = std::find_if(merged.begin(), merged.end(),
                                            [&](const MergedPlayer& a) { return a.name == r.name; });
                const bool exists = m != merged.end();
                MergedPlayer fresh;
                MergedPlayer& row = exists ? *m : fresh;
                fillRow(row, r, lookups.guids);
                const auto place = places.find(row.ip);
                if (place != places.end()) {
                    if (row.countryCode.empty() && !row.ip.empty() && place->second.rangeLooked) {
                        row.countryCode = place->second.countryCode;
                        row.countryName = place->second.countryName;
                    }
                    if (row.provider.empty() && place->second.providerLooked)
                        row.provider = place->second.provider;
                }
                if (!exists)
                    merged.push_back(std::move(fresh));
            }
        });
    } catch (const std::exception& e) {
        trace::failure("getstatus StatusToInfoaddons", e.what());
    }
}

} // namespace korvix
