#pragma once

#include "Edition.h"
#include "ServerConfig.h"

#include <cstdint>
#include <random>
#include <set>
#include <string>

namespace korvix::testserver {

// Realistic, reproducible server content: hostnames, maps, gametypes and players with colour-coded
// names, six-digit GUIDs and addresses from the documentation ranges (192.0.2.x, 198.51.100.x,
// 203.0.113.x). The same seed gives the same content.
class ContentGenerator
{
public:
    explicit ContentGenerator(std::uint64_t seed);

    // A server of the edition with `players` players; `index` numbers the hostname.
    ServerConfig server(Edition edition, int index, int players);
    // A player whose name this generator has not produced before.
    Player player();
    // Players from then on get addresses of public networks in several countries instead of the
    // documentation networks, so that a demo shows flags.
    void usePublicAddresses(bool on) { m_publicAddresses = on; }

private:
    int between(int low, int high);
    std::string freshName();

    std::mt19937_64 m_rng;
    std::set<std::string> m_usedNames;
    bool m_publicAddresses = false;
};

} // namespace korvix::testserver
