// Range lookups over the shipped table: one block test per hundred records plus one fine scan.
#include "identity/IpRanges.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// Loaded once, on the first call; the lookups call it ahead of their timed loops, so the load is
// not in their figures. An empty table is reported and the lookups still run, with the "records"
// counter at 0.
const korvix::IpRanges& shippedTable()
{
    static korvix::IpRanges ranges = [] {
        korvix::IpRanges r;
        (void)r.load(std::string(KORVIX2_SOURCE_DATA_DIR) + "/ipranges.dat");
        if (r.empty())
            std::fprintf(stderr, "ipranges.dat not found under %s\n", KORVIX2_SOURCE_DATA_DIR);
        return r;
    }();
    return ranges;
}

std::vector<std::string> randomAddresses(std::size_t n)
{
    // The fixed seed repeats the same sequence from run to run, so that timings can be compared.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> octet(1, 254);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::to_string(octet(rng)) + "." + std::to_string(octet(rng)) + "." + std::to_string(octet(rng)) +
                      "." + std::to_string(octet(rng)));
    return out;
}

void BM_LookupRandomAddress(benchmark::State& state)
{
    const auto& ranges = shippedTable();
    const auto addresses = randomAddresses(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        // 4096 is a power of two, so the mask wraps the index: 4095 is followed by 0. The number
        // of addresses and the mask must change together.
        benchmark::DoNotOptimize(ranges.GetRangesIndexFromIP(addresses[i++ & 4095]));
    }
    state.counters["records"] = static_cast<double>(ranges.size());
}
BENCHMARK(BM_LookupRandomAddress)->Unit(benchmark::kMicrosecond);

void BM_LookupHighAddress(benchmark::State& state)
{
    const auto& ranges = shippedTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(ranges.GetRangesIndexFromIP("223.255.254.1"));
}
BENCHMARK(BM_LookupHighAddress)->Unit(benchmark::kMicrosecond);

void BM_LoadTable(benchmark::State& state)
{
    for (auto _ : state) {
        // A new object each time, so that no load starts from a filled table; its destruction is
        // timed too.
        korvix::IpRanges r;
        (void)r.load(std::string(KORVIX2_SOURCE_DATA_DIR) + "/ipranges.dat");
        benchmark::DoNotOptimize(r.size());
    }
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
