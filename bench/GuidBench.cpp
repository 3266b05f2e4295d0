// The GUID window's work on a heavy user's database of 100 000 GUIDs: a search, an export, and an
// import of the whole export (every line renames a record, all under one lock hold).
#include "identity/GuidExchange.h"
#include "identity/GuidSearch.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kGuids = 100000;

std::vector<korvix::GuidRecord> heavyRecords()
{
    std::vector<korvix::GuidRecord> records;
    records.reserve(kGuids);
    for (int i = 0; i < kGuids; ++i)
        records.push_back({100000 + i, "^" + std::to_string(i % 10) + "Some Player Name " + std::to_string(i)});
    return records;
}

void BM_SearchByName(benchmark::State& state)
{
    const auto records = heavyRecords();
    const korvix::GuidSearch search("name 4711");
    for (auto _ : state)
        benchmark::DoNotOptimize(search.filter(records));
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state)
{
    const auto records = heavyRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(korvix::guidexchange::exportText(records));
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_ImportWholeExport(benchmark::State& state)
{
    korvix::GuidDatabase db;
    db.applyImport(heavyRecords());
    const std::string text = korvix::guidexchange::exportText(db.records());
    for (auto _ : state)
        benchmark::DoNotOptimize(korvix::guidexchange::importText(db, text));
}
BENCHMARK(BM_ImportWholeExport)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
