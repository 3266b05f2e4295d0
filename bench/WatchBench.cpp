// The watch list's cost per polling tick: 500 servers with 20 players each against 10,000 entries
// (GUIDs, whole names, patterns with `*`, addresses and ranges). The first tick matches every
// player; a steady tick finds every server's set unchanged; a tick with churn brings one new player
// to every server.
#include "history/WatchMatcher.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvix::history;
using Kind = WatchEntry::Kind;

constexpr int kServers = 500;
constexpr int kPlayersPerServer = 20;
constexpr int kEntries = 10'000;

std::string word(std::mt19937& random, int length)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-[]";
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    std::string w;
    for (int i = 0; i < length; ++i)
        w.push_back(kLetters[letter(random)]);
    return w;
}

// A player name as servers show them: often a clan tag and colour codes.
std::string playerName(std::mt19937& random)
{
    std::uniform_int_distribution<int> colour(0, 9), length(4, 12), tagged(0, 2);
    std::string name;
    if (tagged(random) == 0)
        name += "^" + std::to_string(colour(random)) + "[" + word(random, 3) + "]";
    name += "^" + std::to_string(colour(random)) + word(random, length(random));
    return name;
}

WatchedPlayer randomPlayer(std::mt19937& random)
{
    std::uniform_int_distribution<int> octet(1, 254), keyless(0, 4);
    WatchedPlayer p;
    if (keyless(random) != 0)
        p.guid = std::to_string(std::uniform_int_distribution<int>(100'000, 9'999'999)(random));
    p.name = playerName(random);
    p.ip = std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) +
           "." + std::to_string(octet(random));
    return p;
}

std::vector<WatchEntry> makeEntries(std::mt19937& random)
{
    std::vector<WatchEntry> entries;
    std::uniform_int_distribution<int> octet(1, 254), shape(0, 2), bits(16, 28);
    for (int i = 0; i < kEntries; ++i) {
        WatchEntry e;
        e.id = i + 1;
        const int slice = i * 10 / kEntries;
        if (slice < 3) {
            e.kind = Kind::Guid;
            e.value = std::to_string(std::uniform_int_distribution<int>(100'000, 9'999'999)(random));
        } else if (slice < 6) {
            e.kind = Kind::Name;
            e.value = playerName(random);
        } else if (slice < 9) {
            e.kind = Kind::Name;
            const std::string part = word(random, 5);
            e.value = shape(random) == 0 ? "*" + part + "*" : shape(random) == 1 ? part + "*" : "*" + part;
        } else {
            e.kind = Kind::Address;
            e.value = std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
                      std::to_string(octet(random)) + "." + std::to_string(octet(random));
            if (i % 3 == 0)
                e.value += "/" + std::to_string(bits(random));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

struct World
{
    std::shared_ptr<const WatchMatcher> matcher;
    std::vector<std::string> servers;
    std::vector<std::vector<WatchedPlayer>> sets;
    std::vector<WatchedPlayer> newcomers;
};

const World& world()
{
    static const World w = [] {
        std::mt19937 random(35);
        World w;
        w.matcher = std::make_shared<WatchMatcher>(makeEntries(random));
        for (int s = 0; s < kServers; ++s) {
            w.servers.push_back("203.0." + std::to_string(s / 250) + "." + std::to_string(s % 250) + ":28960");
            std::vector<WatchedPlayer> set;
            for (int p = 0; p < kPlayersPerServer; ++p)
                set.push_back(randomPlayer(random));
            w.sets.push_back(std::move(set));
        }
        for (int i = 0; i < 50'000; ++i)
            w.newcomers.push_back(randomPlayer(random));
        return w;
    }();
    return w;
}

std::size_t tick(WatchTracker& tracker, const World& w, const std::vector<std::vector<WatchedPlayer>>& sets)
{
    std::size_t alerts = 0;
    for (int s = 0; s < kServers; ++s)
        alerts += tracker.update(w.servers[s], sets[s]).size();
    return alerts;
}

// Every player matched for the first time: the start of the program, or a new watch list.
void BM_WatchFirstTick(benchmark::State& state)
{
    const World& w = world();
    std::size_t alerts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tracker = std::make_unique<WatchTracker>();
        tracker->setMatcher(w.matcher);
        state.ResumeTiming();
        alerts = tick(*tracker, w, w.sets);
        benchmark::DoNotOptimize(alerts);
        state.PauseTiming();
        tracker.reset();
        state.ResumeTiming();
    }
    state.counters["alerts"] = static_cast<double>(alerts);
}
BENCHMARK(BM_WatchFirstTick)->Unit(benchmark::kMillisecond);

// Nobody joined or left anywhere.
void BM_WatchSteadyTick(benchmark::State& state)
{
    const World& w = world();
    WatchTracker tracker;
    tracker.setMatcher(w.matcher);
    tick(tracker, w, w.sets);
    for (auto _ : state)
        benchmark::DoNotOptimize(tick(tracker, w, w.sets));
}
BENCHMARK(BM_WatchSteadyTick)->Unit(benchmark::kMicrosecond);

// One player replaced on every server at every tick: 500 sets to look through, 500 new players.
void BM_WatchChurnTick(benchmark::State& state)
{
    const World& w = world();
    WatchTracker tracker;
    tracker.setMatcher(w.matcher);
    auto sets = w.sets;
    tick(tracker, w, sets);
    std::size_t next = 0;
    for (auto _ : state) {
        for (int s = 0; s < kServers; ++s)
            sets[s][next % kPlayersPerServer] = w.newcomers[next % w.newcomers.size()], ++next;
        benchmark::DoNotOptimize(tick(tracker, w, sets));
    }
}
BENCHMARK(BM_WatchChurnTick)->Unit(benchmark::kMicrosecond);

// Building the tables from 10,000 entries: done once per change of the list.
void BM_WatchBuildMatcher(benchmark::State& state)
{
    std::mt19937 random(35);
    const auto entries = makeEntries(random);
    for (auto _ : state)
        benchmark::DoNotOptimize(WatchMatcher(entries).size());
}
BENCHMARK(BM_WatchBuildMatcher)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
