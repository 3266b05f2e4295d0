/*
 * Makes up server configurations and players from one seeded random generator. server() fills in
 * the settings and then calls player() for each slot, and both draw from that generator, so the
 * order of the draws is part of the result: an added, removed or moved draw changes the content
 * that follows it for the same seed. The set of used names lasts as long as the generator, so
 * names stay unique across its servers.
 */
#include "ContentGenerator.h"

#include "StockContent.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvix::testserver {
namespace {

// Names as players type them: colour codes, clan tags, blanks, a doubled caret.
constexpr std::array<std::string_view, 32> kNames = {
    "Unknown Soldier", "^1Sgt.^7Baker",     "Pvt. Kowalski", "^4[101st]^7Hawk",  "^3Dmitri",        "Fritz^1*",
    "^2Green^7Hornet", "Lt.^5Winters",      "^^00Caret",     "John Doe",         "^6Pink^7Panther", "Ivan",
    "Cpl. Upham",      "^1R^7ed^1F^7ox",    "Schmidt",       "Moreau",           "^0Shadow",        "Tommy Gun",
    "Big Bob",         "^5=EoD=^7Rifleman", "Sniper Wolf",   "^3M^71^3G^7arand", "Pte. Ryan",       "Hans im Glueck",
    "Kar98k Kid",      "^1Red ^4Blue",      "Old Timer",     "^7[TAG]^2Medic",   "Capt. Miller",    "Zaitsev",
    "^4Sturm",         "Leutnant Dan",
};

// Each prefix ends in its dot; player() appends a last number from 1 to 254, leaving out 0 and
// 255.
constexpr std::array<std::string_view, 3> kNetworks = {"192.0.2.", "198.51.100.", "203.0.113."};
// Networks of large providers and registries in several European countries and the United States;
// never a home line.
constexpr std::array<std::string_view, 8> kPublicNetworks = {"85.214.132.", "62.210.16.", "81.2.69.",   "193.0.6.",
                                                             "212.77.98.",  "8.8.4.",     "194.68.13.", "193.170.0."};

// Each pattern needs its % sign, which server() replaces with the server's number; without it find
// would give npos and replace would throw.
constexpr std::array<std::string_view, 6> kHostnames = {
    "^1Korvix^7Test ^3#%", "^4Allied ^7Front ^2#%", "Public Server #%",
    "^2Rifles^7Only ^1#%", "^3Clan ^7Wars ^5#%",    "^7Night ^0Ops ^7#%",
};

} // namespace

ContentGenerator::ContentGenerator(std::uint64_t seed) : m_rng(seed)
{
}

int ContentGenerator::between(int low, int high)
{
    // Both bounds can come up, so draws of an index pass size - 1; low must not exceed high.
    return std::uniform_int_distribution<int>(low, high)(m_rng);
}

std::string ContentGenerator::freshName()
{
    for (;;) {
        std::string name(kNames[static_cast<std::size_t>(between(0, static_cast<int>(kNames.size()) - 1))]);
        // A taken name gets a number, such as Ivan57; if that is taken too, insert reports false
        // and the loop draws again.
        if (m_usedNames.count(name))
            name += std::to_string(between(2, 9999));
        if (m_usedNames.insert(name).second)
            return name;
    }
}

Player ContentGenerator::player()
{
    Player p;
    p.name = freshName();
    p.score = between(-3, 45);
    p.ping = between(18, 240);
    // One player in ten on average gets GUID 0.
    p.guid = between(0, 9) == 0 ? 0 : between(100000, 999999);
    const std::string_view network =
        m_publicAddresses
            ? kPublicNetworks[static_cast<std::size_t>(between(0, static_cast<int>(kPublicNetworks.size()) - 1))]
            : kNetworks[static_cast<std::size_t>(between(0, static_cast<int>(kNetworks.size()) - 1))];
    p.ip = std::string(network) + std::to_string(between(1, 254));
    // Most clients use the default port; NAT routers hand out high ones, which the games print negative.
    p.port = static_cast<std::uint16_t>(between(0, 2) == 0 ? between(1024, 65535) : 28960);
    p.qport = between(1, 65535);
    // 25000 stands twice, so half of the players get it on average.
    constexpr std::array<int, 4> rates = {5000, 20000, 25000, 25000};
    p.rate = rates[static_cast<std::size_t>(between(0, 3))];
    p.lastmsg = between(0, 99);
    return p;
}

ServerConfig ContentGenerator::server(Edition edition, int index, int players)
{
    ServerConfig config;
    config.edition = edition;
    config.seed = m_rng();
    // Index 0 gives the first pattern with #1; with six patterns, index 6 wraps round to the first
    // again, now with #7.
    std::string hostname(kHostnames[static_cast<std::size_t>(index) % kHostnames.size()]);
    hostname.replace(hostname.find('%'), 1, std::to_string(index + 1));
    config.hostname = hostname;
    const auto& maps = stockMaps(edition);
    config.mapname = maps[static_cast<std::size_t>(between(0, static_cast<int>(maps.size()) - 1))];
    const auto& gametypes = stockGametypes(edition);
    config.gametype = gametypes[static_cast<std::size_t>(between(0, static_cast<int>(gametypes.size()) - 1))];
    // The drawn size is only a minimum: 25 players with a drawn 20 give 25 slots.
    config.maxClients = std::max(players, between(0, 1) ? 20 : 32);
    config.variables.push_back({"sv_mapRotation", stockMapRotation(edition), false});
    config.variables.push_back({"sv_punkbuster", between(0, 1) ? "1" : "0", false});
    config.variables.push_back({"scr_friendlyfire", std::to_string(between(0, 3)), false});
    config.variables.push_back({"sv_maxRate", "25000", false});
    config.variables.push_back({"scr_motd", "Welcome. Play fair.", false});
    for (int i = 0; i < players; ++i) {
        Player p = player();
        p.slot = i;
        // Now and then someone is still loading the map.
        if (between(0, 11) == 0) {
            // Replaces the ping and score that player() drew; about one player in twelve ends up
            // here.
            p.state = PlayerState::Connecting;
            p.ping = 999;
            p.score = 0;
        }
        config.players.push_back(std::move(p));
    }
    return config;
}

} // namespace korvix::testserver
