#include "core/PlayerMerge.h"
#include "core/RconReplies.h"
#include "identity/IpRanges.h"
#include "identity/NameService.h"
#include "identity/GuidDatabase.h"
#include "FakeDnsServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace korvix;

namespace {

StatusPlayer p(std::string name, int score, int ping)
{
    return {std::move(name), ping, score};
}

RconPlayer row(int num, std::string name, std::string guid, std::string address)
{
    RconPlayer r;
    r.num = num;
    r.name = std::move(name);
    r.guid = std::move(guid);
    r.address = std::move(address);
    r.ping = 50 + num;
    r.score = num;
    r.rate = 25000;
    r.qport = "1500";
    return r;
}

std::vector<std::string> names(const Server& s)
{
    std::vector<std::string> out;
    for (const auto& r : s.snapshot().status.players)
        out.push_back(r.name);
    return out;
}

class PlayerMergeTest : public ::testing::Test
{
protected:
    Server server;
    GuidDatabase guids;
    IpRanges ranges;
    int providerCalls = 0;
    PlayerLookups lookups;

    void setStatusPlayers(StatusPlayers list)
    {
        server.update([&list](ServerState& st) { st.status.statusPlayers = std::move(list); });
    }
    void addRconRow(RconPlayer r)
    {
        server.update([&r](ServerState& st) { st.status.rconPlayers.push_back(std::move(r)); });
    }
    MergedPlayers merged() const
    {
        return server.read([](const ServerState& st) { return st.status.players; });
    }

    void SetUp() override
    {
        ranges.loadBytes(IpRanges::encode(
            {{0, 0, "ZZ", "Unknown"},
             {(192LL << 24) + (0 << 16) + (2 << 8), (192LL << 24) + (0 << 16) + (2 << 8) + 255, "DE", "Germany"}}));
        lookups.guids = &guids;
        lookups.ranges = &ranges;
        lookups.provider = [this](const std::string& ip, const std::atomic<bool>*) {
            ++providerCalls;
            return ip.empty() ? std::string("?") : "host-" + ip;
        };
    }
};

TEST_F(PlayerMergeTest, NewNamesAreReportedOnce)
{
    setStatusPlayers({p("A", 1, 10), p("B", 2, 20)});
    EXPECT_TRUE(mergeStatusPlayers(server));
    EXPECT_FALSE(mergeStatusPlayers(server));
    setStatusPlayers({p("B", 5, 30), p("C", 0, 999)});
    EXPECT_TRUE(mergeStatusPlayers(server));
    EXPECT_EQ(names(server), (std::vector<std::string>{"B", "C"})) << "A left; C is appended at the end";
    EXPECT_EQ(merged()[0].score, 5);
    EXPECT_EQ(merged()[0].ping, 30);
}

// Players copy each other's names: the k-th of a name in one table is the k-th in the other, so two
// "Twin" are two rows with their own slot, GUID, address and country.
TEST_F(PlayerMergeTest, PlayersOfOneNameStayApart)
{
    setStatusPlayers({p("Twin", 1, 10), p("Twin", 7, 70)});
    EXPECT_TRUE(mergeStatusPlayers(server));
    ASSERT_EQ(merged().size(), 2u);
    EXPECT_EQ(merged()[0].score, 1);
    EXPECT_EQ(merged()[1].score, 7);
    EXPECT_FALSE(merged()[0].hasSlot) << "known from the status reply only";
    EXPECT_FALSE(mergeStatusPlayers(server));

    addRconRow(row(2, "Twin", "111", "192.0.2.7:28960"));
    addRconRow(row(5, "Twin", "555", "203.0.113.5:28960"));
    mergeRconPlayers(server, lookups);
    ASSERT_EQ(merged().size(), 2u);
    EXPECT_EQ(merged()[0].num, 2);
    EXPECT_EQ(merged()[0].guid, "111");
    EXPECT_EQ(merged()[0].countryCode, "de");
    EXPECT_EQ(merged()[1].num, 5);
    EXPECT_EQ(merged()[1].guid, "555");
    EXPECT_EQ(merged()[1].countryCode, "zz");
    EXPECT_TRUE(merged()[0].hasSlot && merged()[1].hasSlot);

    // The one in slot 2 leaves. The status reply cannot say which one: the row kept loses its slot
    // and the rcon table is asked for again.
    setStatusPlayers({p("Twin", 9, 90)});
    EXPECT_TRUE(mergeStatusPlayers(server));
    ASSERT_EQ(merged().size(), 1u);
    EXPECT_FALSE(merged()[0].hasSlot);
    server.update([](ServerState& st) { st.status.rconPlayers.clear(); });
    addRconRow(row(5, "Twin", "555", "203.0.113.5:28960"));
    mergeRconPlayers(server, lookups);
    ASSERT_EQ(merged().size(), 1u);
    EXPECT_TRUE(merged()[0].hasSlot);
    EXPECT_EQ(merged()[0].num, 5);
    EXPECT_EQ(merged()[0].guid, "555");
    EXPECT_EQ(merged()[0].countryCode, "zz") << "the country of the player who left stayed";
    EXPECT_EQ(merged()[0].provider, "host-203.0.113.5");
}

TEST_F(PlayerMergeTest, OnlyTheNewestRconTableGivesSlots)
{
    setStatusPlayers({p("A", 1, 10), p("B", 2, 20)});
    mergeStatusPlayers(server);
    addRconRow(row(3, "A", "1", "192.0.2.1:1"));
    addRconRow(row(4, "B", "2", "192.0.2.2:1"));
    mergeRconPlayers(server, lookups);
    EXPECT_TRUE(merged()[0].hasSlot && merged()[1].hasSlot);

    // B is missing from the next table (he left, or is connecting again): his row has no slot now.
    server.update([](ServerState& st) { st.status.rconPlayers.clear(); });
    addRconRow(row(3, "A", "1", "192.0.2.1:1"));
    mergeRconPlayers(server, lookups);
    EXPECT_TRUE(merged()[0].hasSlot);
    EXPECT_FALSE(merged()[1].hasSlot);

    // A renamed player is a new row without a slot until the next table.
    setStatusPlayers({p("A", 1, 10), p("B2", 2, 20)});
    EXPECT_TRUE(mergeStatusPlayers(server));
    ASSERT_EQ(merged().size(), 2u);
    EXPECT_EQ(merged()[1].name, "B2");
    EXPECT_FALSE(merged()[1].hasSlot);
    EXPECT_EQ(merged()[1].num, 0);
}

TEST_F(PlayerMergeTest, RconRowsAddGuidNamesCountriesAndProviders)
{
    setStatusPlayers({p("^1Red", 3, 40)});
    mergeStatusPlayers(server);
    addRconRow(row(0, "^1Red", "421337", "192.0.2.10:28960"));
    addRconRow(row(4, "Rcon Only", "0", "bot"));
    mergeRconPlayers(server, lookups);
    ASSERT_EQ(merged().size(), 2u);
    const MergedPlayers rows = merged();
    const auto& red = rows[0];
    EXPECT_EQ(red.num, 0);
    EXPECT_EQ(red.guid, "421337");
    EXPECT_EQ(red.ip, "192.0.2.10");
    EXPECT_EQ(red.countryCode, "de");
    EXPECT_EQ(red.countryName, "Germany");
    EXPECT_EQ(red.provider, "host-192.0.2.10");
    EXPECT_EQ(red.guidName, "") << "a first sighting answers empty";
    EXPECT_EQ(guids.nameForGuid(421337, ""), "^1Red");
    const auto& bot = rows[1];
    EXPECT_EQ(bot.ip, "") << "an address without a colon has no host part";
    EXPECT_EQ(bot.countryCode, "") << "no range lookup without an ip";
    EXPECT_EQ(bot.provider, "?") << "the provider lookup is made anyway";

    // The second merge keeps country and provider and asks nobody again; the GUID name now shows.
    const int calls = providerCalls;
    mergeRconPlayers(server, lookups);
    EXPECT_EQ(providerCalls, calls);
    EXPECT_EQ(merged()[0].guidName, "^1Red");

    // The rcon-only client goes with the next status reply that does not list him.
    EXPECT_FALSE(mergeStatusPlayers(server));
    EXPECT_EQ(names(server), (std::vector<std::string>{"^1Red"}));
}

TEST_F(PlayerMergeTest, AddressOutsideEveryRangeGetsRecordZero)
{
    addRconRow(row(1, "Far", "0", "203.0.113.5:28960"));
    mergeRconPlayers(server, lookups);
    ASSERT_EQ(merged().size(), 1u);
    EXPECT_EQ(merged()[0].countryCode, "zz");
    EXPECT_EQ(merged()[0].countryName, "Unknown");
}

TEST_F(PlayerMergeTest, AHugeStatusTableGivesAtMostTheGamesPlayers)
{
    // 10,000 rows, each with its own address: no server has them, and each would cost a lookup.
    std::string text =
        "map: mp_toujane\nnum score ping guid   name            lastmsg address               qport rate\n"
        "--- ----- ---- ------ --------------- ------- --------------------- ----- -----\n";
    for (int i = 0; i < 10000; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%3d %5d %4d %6d %s^7 %7d %s:28960 %5d %5d\n", i % 1000, i, 50, 100000 + i,
                      ("P" + std::to_string(i)).c_str(), 0,
                      ("10." + std::to_string(i / 250) + '.' + std::to_string(i % 250) + ".1").c_str(), 1500, 25000);
        text += line;
    }
    text += "\n\n";
    server.update([&text](ServerState& st) { parseRconStatus(text, st.status.rconPlayers); });
    ASSERT_EQ(server.read([](const ServerState& st) { return st.status.rconPlayers.size(); }), kMaxRconPlayers);
    mergeRconPlayers(server, lookups);
    EXPECT_EQ(merged().size(), kMaxRconPlayers);
    EXPECT_LE(providerCalls, static_cast<int>(kMaxRconPlayers));
    EXPECT_EQ(merged()[63].name, "P63");
    EXPECT_LE(guids.count(), kMaxRconPlayers);
}

TEST_F(PlayerMergeTest, ProgramEndStopsTheProviderLookups)
{
    // The name server never answers; the program ends while the first lookup waits.
    test::FakeDnsServer dns;
    dns.setSilent(true);
    NameService names(dns.options(60000));
    std::atomic<bool> ending{false};
    std::atomic<int> started{0};
    lookups.cancel = &ending;
    lookups.provider = [&](const std::string& ip, const std::atomic<bool>* cancel) {
        ++started;
        ending = true;
        return names.reverseName(ip, std::chrono::hours(1), cancel);
    };
    for (int i = 0; i < 5; ++i)
        addRconRow(row(i, "P" + std::to_string(i), "0", "192.0.2." + std::to_string(i) + ":28960"));
    mergeRconPlayers(server, lookups);
    EXPECT_EQ(started.load(), 1) << "no lookup starts once the program ends";
    ASSERT_EQ(merged().size(), 5u) << "the merge itself still completes";
    EXPECT_EQ(merged()[0].provider, "?");
}

TEST_F(PlayerMergeTest, addressHost)
{
    EXPECT_EQ(addressHost("1.2.3.4:28960"), "1.2.3.4");
    EXPECT_EQ(addressHost("1.2.3.4:-3112"), "1.2.3.4");
    EXPECT_EQ(addressHost("loopback"), "");
    EXPECT_EQ(addressHost(":5"), "");
}

} // namespace
