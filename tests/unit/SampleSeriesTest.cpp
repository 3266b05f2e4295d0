// Reading a server's samples for its graphs: where a line breaks, where the map changed, and which
// sample a point in time is nearest to.
#include "history/SampleSeries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvix::history;

namespace {

constexpr Seconds kT0 = 1'790'000'000;
constexpr Seconds kStep = 300;

// A sample `minutes` after kT0; without a map it is one of a server that gave no answer.
ServerSample at(int minutes, std::string map = "mp_toujane", int players = 5)
{
    ServerSample s;
    s.time = kT0 + minutes * 60;
    s.server = "10.0.0.1:28960";
    s.players = map.empty() ? 0 : players;
    s.maxClients = map.empty() ? 0 : 20;
    s.ping = map.empty() ? 999 : 40;
    s.map = std::move(map);
    s.gametype = s.map.empty() ? "" : "tdm";
    return s;
}

TEST(SampleRunsTest, LinesBreakAtGapsAndUnansweredPolls)
{
    struct Case
    {
        const char* what;
        std::vector<ServerSample> samples;
        std::vector<SampleRun> runs;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one sample", {at(0)}, {{0, 1}}},
        {"every five minutes", {at(0), at(5), at(10), at(15)}, {{0, 4}}},
        // Fifteen minutes is three missed polls' worth of a slow poll: still one line.
        {"a gap of exactly fifteen minutes", {at(0), at(15)}, {{0, 2}}},
        {"a gap of sixteen minutes", {at(0), at(5), at(21), at(26)}, {{0, 2}, {2, 4}}},
        {"two gaps", {at(0), at(60), at(65), at(200)}, {{0, 1}, {1, 3}, {3, 4}}},
        {"no answer in the middle", {at(0), at(5), at(10, ""), at(15), at(20)}, {{0, 2}, {3, 5}}},
        {"no answer first and last", {at(0, ""), at(5), at(10), at(15, "")}, {{1, 3}}},
        {"never answered", {at(0, ""), at(5, "")}, {}},
        // An empty server still answered: its zero is drawn.
        {"an empty server", {at(0, "mp_toujane", 0), at(5, "mp_toujane", 0)}, {{0, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleRuns(c.samples), c.runs) << c.what;
    EXPECT_EQ(sampleRuns({at(0), at(10)}, kStep), (std::vector<SampleRun>{{0, 1}, {1, 2}}));
}

TEST(MapChangesTest, ChangesAreAnsweredSamplesWithAnotherMap)
{
    struct Case
    {
        const char* what;
        std::vector<ServerSample> samples;
        std::vector<MapChange> changes;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one map all day", {at(0), at(5), at(10)}, {}},
        {"the first sample changes nothing", {at(0, "mp_harbor"), at(5, "mp_harbor")}, {}},
        {"two changes",
         {at(0), at(5, "mp_harbor"), at(10, "mp_harbor"), at(15, "mp_carentan")},
         {{1, "mp_toujane"}, {3, "mp_harbor"}}},
        // The map before an outage is what the server comes back from.
        {"across no answer", {at(0), at(5, ""), at(10, "mp_harbor")}, {{2, "mp_toujane"}}},
        {"same map after no answer", {at(0), at(5, ""), at(10)}, {}},
        {"across a gap", {at(0), at(300, "mp_harbor")}, {{1, "mp_toujane"}}},
        {"back to the first map", {at(0), at(5, "mp_harbor"), at(10)}, {{1, "mp_toujane"}, {2, "mp_harbor"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapChanges(c.samples), c.changes) << c.what;
}

TEST(NearestSampleTest, TheCloserNeighbourWins)
{
    const std::vector<ServerSample> samples{at(0), at(5), at(10), at(60)};
    struct Case
    {
        Seconds time;
        std::optional<std::size_t> nearest;
    };
    const Case cases[] = {
        {kT0 - 3600, 0},    {kT0, 0},           {kT0 + 60, 0},     {kT0 + 150, 0}, // a tie takes the earlier
        {kT0 + 151, 1},     {kT0 + 300, 1},     {kT0 + 9 * 60, 2}, {kT0 + 34 * 60, 2},
        {kT0 + 36 * 60, 3}, {kT0 + 60 * 60, 3}, {kT0 + 86400, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestSample(samples, c.time), c.nearest) << c.time - kT0;
    EXPECT_EQ(nearestSample({}, kT0), std::nullopt);
}

} // namespace
