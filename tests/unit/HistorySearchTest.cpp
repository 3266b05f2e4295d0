// Reading what an admin types as a player query, and matching it against the current players of
// every polled server.
#include "history/LiveSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvix;
using namespace korvix::history;

namespace {

TEST(QueryParseTest, KindsOfTypedText)
{
    struct Case
    {
        std::string typed;
        Query::Kind kind;
        std::string text;
    };
    using K = Query::Kind;
    const Case cases[] = {
        {"  ^1Bad^7Guy ", K::Name, "^1Bad^7Guy"},
        {"1234567", K::Guid, "1234567"},
        {"81.2.69.160", K::Address, "81.2.69.160"},
        {"81.2.", K::AddressPrefix, "81.2."},
        {"81.2.69", K::AddressPrefix, "81.2.69"},
        {"81.", K::AddressPrefix, "81."},
        {"81.2.0.0/16", K::AddressPrefix, "81.2.0.0/16"},
        // Almost addresses are names: players call themselves anything.
        {"81.2.256.1", K::Name, "81.2.256.1"},
        {"1.2.3.4.5", K::Name, "1.2.3.4.5"},
        {"81.2.0.0/33", K::Name, "81.2.0.0/33"},
        {"81.2/8", K::Name, "81.2/8"},
        {"v1.5", K::Name, "v1.5"},
        {"..", K::Name, ".."},
    };
    for (const Case& c : cases) {
        const auto query = parseQuery(c.typed);
        ASSERT_TRUE(query) << c.typed;
        EXPECT_EQ(query->kind, c.kind) << c.typed;
        EXPECT_EQ(query->text, c.text) << c.typed;
    }
    for (const std::string blank : {"", "   ", "\t\r\n"})
        EXPECT_FALSE(parseQuery(blank)) << '"' << blank << '"';
}

TEST(PlayerMatchTest, QueriesAgainstOnePlayer)
{
    struct Case
    {
        std::string typed;
        std::string guid, name, ip;
        bool match;
    };
    const Case cases[] = {
        {"badguy", "", "^1Bad^7Guy", "", true}, // colour codes and case ignored
        {"^2BAD", "", "^1Bad^7Guy", "", true},  // also in the query
        {"7d", "", "Ba^7dGuy", "", false},      // the raw name holds it, the visible one does not
        {"1Bad", "", "^1Bad^7Guy", "", false},
        {"1234567", "1234567", "Someone", "", true},
        {"1234", "1234567", "Someone", "", false}, // a GUID is whole
        {"1337", "99", "xX1337Xx", "", true},      // digits are also a name fragment
        {"81.2.69.160", "", "A", "81.2.69.160", true},
        {"81.2.69.16", "", "A", "81.2.69.160", false},
        {"81.2.69", "", "A", "81.2.69.160", true},
        {"81.2.6", "", "A", "81.2.69.160", false}, // whole octets only
        {"81.2.", "", "A", "81.2.69.160", true},
        {"81.20.", "", "A", "81.2.69.160", false},
        {"81.2.64.0/18", "", "A", "81.2.69.160", true},
        {"81.2.128.0/18", "", "A", "81.2.69.160", false},
        {"0.0.0.0/0", "", "A", "81.2.69.160", true},
        {"81.2.69", "", "81.2.69 fan", "", false}, // an address query is not a name
        {"81.2.", "", "A", "", false},             // no address without rcon rights
    };
    for (const Case& c : cases) {
        const auto query = parseQuery(c.typed);
        ASSERT_TRUE(query) << c.typed;
        EXPECT_EQ(playerMatches(*query, c.guid, c.name, c.ip), c.match) << c.typed << " / " << c.name << " " << c.ip;
    }
}

MergedPlayer player(int slot, std::string name, std::string guid, std::string ip)
{
    MergedPlayer p;
    p.num = slot;
    p.hasSlot = true;
    p.name = std::move(name);
    p.guid = std::move(guid);
    p.ip = std::move(ip);
    return p;
}

TEST(LiveSearchTest, MatchesAcrossServersInTableOrder)
{
    const std::vector<LiveServer> servers = {
        {"10.0.0.1:28960", "^1Alpha", {player(0, "Rex", "111", "1.1.1.1"), player(3, "^4Rex^7ie", "222", "2.2.2.2")}},
        {"10.0.0.2:28960", "Beta", {}},
        {"10.0.0.3:28960", "Gamma", {player(5, "Other", "333", "3.3.3.3"), player(7, "T-Rex", "444", "1.1.1.9")}},
    };
    const auto byName = findLivePlayers(*parseQuery("rex"), servers);
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[0].server, "10.0.0.1:28960");
    EXPECT_EQ(byName[0].serverName, "^1Alpha");
    EXPECT_EQ(byName[1].player.name, "^4Rex^7ie");
    EXPECT_EQ(byName[1].playerIndex, 1u);
    EXPECT_EQ(byName[2].serverIndex, 2u);
    EXPECT_EQ(byName[2].playerIndex, 1u);
    EXPECT_EQ(byName[2].player.num, 7);

    const auto byPrefix = findLivePlayers(*parseQuery("1.1.1."), servers);
    ASSERT_EQ(byPrefix.size(), 2u);
    EXPECT_EQ(byPrefix[0].player.guid, "111");
    EXPECT_EQ(byPrefix[1].player.guid, "444");

    const auto byGuid = findLivePlayers(*parseQuery("333"), servers);
    ASSERT_EQ(byGuid.size(), 1u);
    EXPECT_EQ(byGuid[0].serverName, "Gamma");

    EXPECT_TRUE(findLivePlayers(*parseQuery("nobody"), servers).empty());
    EXPECT_TRUE(findLivePlayers(*parseQuery("rex"), {}).empty());
}

} // namespace
