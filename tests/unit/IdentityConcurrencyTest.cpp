// Workers merge rcon tables (GUID lookups inside each server's lock) while the window thread lists,
// searches and renames GUIDs and reads the merged tables: run under ThreadSanitizer by `make test`.
#include "core/PlayerMerge.h"
#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"
#include "identity/GuidExchange.h"
#include "identity/GuidSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace korvix;

namespace {

TEST(IdentityConcurrencyTest, MergesListingsAndRenamesRunTogether)
{
    GuidDatabase guids;
    IpRanges ranges;
    // The one range spans every 32-bit address number, so no address of a row below can fall into
    // a gap.
    ranges.loadBytes(IpRanges::encode({{0, 0xFFFFFFFFLL, "ZZ", "Anywhere"}}));
    PlayerLookups lookups{&guids, &ranges,
                          [](const std::string&, const std::atomic<bool>*) { return std::string("host"); }};

    constexpr int kServers = 4;
    std::vector<std::unique_ptr<Server>> servers;
    for (int s = 0; s < kServers; ++s)
        servers.push_back(std::make_unique<Server>());

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int s = 0; s < kServers; ++s) {
        workers.emplace_back([&, s] {
            Server& server = *servers[s];
            for (int round = 0; round < 300; ++round) {
                server.update([round, s](ServerState& st) {
                    st.status.statusPlayers.clear();
                    st.status.rconPlayers.clear();
                    for (int p = 0; p < 8; ++p) {
                        // The ids wrap at 500: round 62 gives 100496 to 100499 for p 0 to 3 and
                        // starts over at 100000 for p 4. The 2400 steps pass all 500 ids several
                        // times, and all servers use the same ids under different names, which is
                        // why 500 records are expected at the end.
                        const int id = 100000 + (round * 8 + p) % 500;
                        const std::string name = "P" + std::to_string(id) + "-" + std::to_string(s);
                        st.status.statusPlayers.push_back({name, 10, p});
                        RconPlayer r;
                        r.num = p;
                        r.name = name;
                        r.guid = std::to_string(id);
                        r.address = "198.51.100." + std::to_string(p) + ":28960";
                        st.status.rconPlayers.push_back(r);
                    }
                });
                mergeStatusPlayers(server);
                mergeRconPlayers(server, lookups);
            }
        });
    }
    std::size_t seen = 0;
    // Only this thread writes seen while it runs. The main thread reads it after window.join(),
    // which orders the accesses, so a plain integer is enough.
    std::thread window([&] {
        while (!stop) {
            for (const auto& r : guids.records())
                seen += r.name.size();
            // 100007 is one of the ids the workers record (round 0, p 7). The final check expects
            // this name to outlast the P100007-s names that the merges carry.
            guids.setNameForGuid(100007, "Renamed");
            for (auto& server : servers) {
                server->read([&seen](const ServerState& st) {
                    for (const auto& row : st.status.players)
                        seen += row.guidName.size();
                });
            }
        }
    });
    for (auto& w : workers)
        w.join();
    // The flag is set once the workers are done, so listing goes on during their whole run.
    // Joining window before this would wait forever.
    stop = true;
    window.join();

    EXPECT_EQ(guids.count(), 500u) << "every GUID recorded exactly once";
    EXPECT_EQ(guids.nameForGuid(100007, ""), "Renamed");
    for (const auto& server : servers)
        EXPECT_EQ(server->read([](const ServerState& st) { return st.status.players.size(); }), 8u);
    EXPECT_GT(seen, 0u);
}

TEST(IdentityConcurrencyTest, ImportsAndSearchesWhileWorkersRecord)
{
    GuidDatabase guids;
    std::string newcomers;
    // These 100 ids lie outside the workers' 100000 to 100499, which gives the 600 records
    // expected below.
    for (int id = 200000; id < 200100; ++id)
        newcomers += std::to_string(id) + " Imported\r\n";

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&guids, w] {
            // 7 and 500 share no factor, so any 500 rounds in a row reach each id once, and 2000
            // rounds make four passes. The offset w lets the three workers meet the same ids at
            // different times.
            for (int round = 0; round < 2000; ++round)
                guids.nameForGuid(100000 + (round * 7 + w) % 500, "Player");
        });
    }
    std::size_t wrongMatches = 0;
    std::thread window([&] {
        const GuidSearch search("play");
        // The body runs before stop is tested, so the newcomers are imported even if the workers
        // finish first.
        do {
            guidexchange::importText(guids, newcomers);
            // Importing the database's own export offers it GUIDs it already holds; none may gain
            // a second record.
            guidexchange::importText(guids, guidexchange::exportText(guids.records()));
            for (const auto& r : search.filter(guids.records()))
                wrongMatches += r.name != "Player";
        } while (!stop);
    });
    for (auto& w : workers)
        w.join();
    stop = true;
    window.join();

    const auto records = guids.records();
    std::set<std::int32_t> distinct;
    for (const auto& r : records)
        distinct.insert(r.guid);
    EXPECT_EQ(records.size(), 600u);
    EXPECT_EQ(distinct.size(), records.size()) << "no GUID recorded twice";
    EXPECT_EQ(GuidSearch("play").filter(records).size(), 500u);
    EXPECT_EQ(wrongMatches, 0u);
}

} // namespace
