// The player history's store: searches over a big store (200,000 players, 2,000,000 sightings), the
// cost of recording a poll of 500 servers, and the size of a month of busy servers. The stores are
// generated in a temporary folder when the program starts the benchmark that needs them.
#include "history/HistoryText.h"
#include "history/SqliteHistory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace korvix::history;

constexpr Seconds kStart = 1'800'000'000;

class TempFolder
{
public:
    TempFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "korvix2-historybench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("no temporary folder");
        m_path = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path file(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

std::unique_ptr<PlayerHistory> openOrDie(const fs::path& file)
{
    auto store = openSqliteHistory(file);
    if (!store)
        throw std::runtime_error(store.error());
    return std::move(store).value();
}

void recordOrDie(PlayerHistory& store, const std::vector<ServerPlayers>& batch)
{
    auto done = store.recordPlayers(batch);
    if (!done)
        throw std::runtime_error(done.error());
}

std::string server(int n)
{
    return "10.200." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1) + ":28960";
}

// 1,000 servers of 20 players, a round a minute and a bit (so every sighting is written), the
// players moving on every five rounds: 100 rounds give 2,000,000 sightings of 200,000 players, each
// under two names and two addresses in two sessions.
constexpr int kPlayers = 200'000;
constexpr int kServers = 1'000;
constexpr int kPerServer = 20;
constexpr int kRounds = 100;

Sighting bigStorePlayer(int id, int block)
{
    const bool first = block < 10;
    const std::string name = first ? "^" + std::to_string(id % 10) + "Some^7Player " + std::to_string(id)
                                   : "xX_Other" + std::to_string(id) + "_Xx";
    const std::string ip = (first ? "81." : "92.") + std::to_string((id >> 16) & 255) + "." +
                           std::to_string((id >> 8) & 255) + "." + std::to_string(id & 255);
    return {std::to_string(1'000'000 + id), name, ip, first ? "DE" : "FR",
            "host" + std::to_string(id) + ".example.net"};
}

struct BigStore
{
    TempFolder folder;
    fs::path file = folder.file("history.sqlite");
    std::unique_ptr<PlayerHistory> store;
    double buildSeconds = 0;
};

BigStore& bigStore()
{
    static BigStore big = [] {
        BigStore b;
        b.store = openOrDie(b.file);
        const auto started = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            const int block = round / 5;
            std::vector<ServerPlayers> batch;
            batch.reserve(kServers);
            for (int s = 0; s < kServers; ++s) {
                ServerPlayers set{kStart + round * 61, server(s), {}};
                for (int j = 0; j < kPerServer; ++j)
                    set.players.push_back(
                        bigStorePlayer((block * kServers * kPerServer + s * kPerServer + j) % kPlayers, block));
                batch.push_back(std::move(set));
            }
            recordOrDie(*b.store, batch);
        }
        b.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return b;
    }();
    return big;
}

void search(benchmark::State& state, const std::string& text)
{
    auto& big = bigStore();
    const auto query = parseQuery(text).value();
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = big.store->search(query, 100);
        if (!result)
            throw std::runtime_error(result.error());
        found = result->size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["build_s"] = big.buildSeconds;
    state.counters["MB"] = static_cast<double>(fs::file_size(big.file)) / 1e6;
}
BENCHMARK_CAPTURE(search, name_fragment, std::string("player 1234"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, name_rare, std::string("other199999_"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, name_everyone, std::string("player"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, guid, std::string("1123456"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, address, std::string("81.1.226.64"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, address_prefix, std::string("92.2.1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, cidr_wide, std::string("81.0.0.0/8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, cidr_narrow, std::string("92.1.0.0/20"))->Unit(benchmark::kMillisecond);

// One whole profile of a player of the big store, as the window shows it after a search.
void BM_Profile(benchmark::State& state)
{
    auto& big = bigStore();
    const auto id = big.store->search(parseQuery("1123456").value(), 1).value().at(0).id;
    for (auto _ : state)
        benchmark::DoNotOptimize(big.store->profile(id));
}
BENCHMARK(BM_Profile)->Unit(benchmark::kMillisecond);

// One poll of 500 servers with 20 players each: the players unchanged since less than a minute
// (nothing to write), or all of them due.
void BM_RecordPoll(benchmark::State& state)
{
    const bool due = state.range(0) != 0;
    TempFolder folder;
    auto store = openOrDie(folder.file("history.sqlite"));
    std::vector<ServerPlayers> batch;
    for (int s = 0; s < 500; ++s) {
        ServerPlayers set{kStart, server(s), {}};
        for (int j = 0; j < 20; ++j)
            set.players.push_back(bigStorePlayer(s * 20 + j, 0));
        batch.push_back(std::move(set));
    }
    recordOrDie(*store, batch);
    for (auto _ : state) {
        for (auto& set : batch)
            set.time += due ? kWriteInterval : 1;
        recordOrDie(*store, batch);
    }
    state.counters["sightings/s"] =
        benchmark::Counter(10'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordPoll)->Arg(0)->Arg(1)->ArgNames({"due"})->Unit(benchmark::kMillisecond);

// 50 busy servers (32 slots, always full) polled every minute: sessions of 10 to 90 minutes (about
// 46,000 a day on all of them), nine in ten by one of the server's 1,000 regulars (who get a new
// address every third day and another name every seventh, a part of them each day), the rest by
// newcomers (about 4,600 a day);
// one sample every five minutes. Gives the file's size after `days`.
double busyStoreMegabytes(int days, benchmark::State* kinds = nullptr)
{
    constexpr int kBusyServers = 50;
    constexpr int kSlots = 32;
    constexpr int kRegulars = 1'000;
    TempFolder folder;
    const fs::path file = folder.file("history.sqlite");
    auto store = openOrDie(file);
    std::mt19937 random(4711);
    struct Slot
    {
        int player = 0;
        Seconds until = 0;
    };
    std::vector<std::vector<Slot>> slots(kBusyServers, std::vector<Slot>(kSlots));
    int newcomers = 0;
    const auto sighting = [&](int server, int player, Seconds time) {
        const int day = static_cast<int>((time - kStart) / 86400);
        const bool regular = player < kBusyServers * kRegulars;
        const int nameVariant = regular ? ((player + day) / 7) % 3 : 0;
        const int ipSeed = regular ? player * 31 + (player + day) / 3 : player;
        return Sighting{std::to_string(10'000'000 + player),
                        "^" + std::to_string(player % 10) + "Busy^7Player" + std::to_string(player) +
                            (nameVariant ? "_" + std::to_string(nameVariant) : ""),
                        std::to_string(80 + ipSeed % 100) + "." + std::to_string((ipSeed >> 7) & 255) + "." +
                            std::to_string((ipSeed >> 3) & 255) + "." + std::to_string((ipSeed * 7) & 255),
                        "DE", "dyn-" + std::to_string(ipSeed) + ".provider" + std::to_string(server % 7) + ".example"};
    };
    for (Seconds t = kStart; t < kStart + days * 86400; t += 60) {
        std::vector<ServerPlayers> batch;
        for (int s = 0; s < kBusyServers; ++s) {
            ServerPlayers set{t, server(s), {}};
            for (auto& slot : slots[s]) {
                if (slot.until <= t) {
                    slot.player = random() % 10 != 0 ? s * kRegulars + static_cast<int>(random() % kRegulars)
                                                     : kBusyServers * kRegulars + newcomers++;
                    slot.until = t + 600 + static_cast<Seconds>(random() % 4800);
                }
                set.players.push_back(sighting(s, slot.player, t));
            }
            batch.push_back(std::move(set));
        }
        recordOrDie(*store, batch);
        if ((t - kStart) % 300 == 0) {
            std::vector<ServerSample> samples;
            for (int s = 0; s < kBusyServers; ++s)
                samples.push_back({t, server(s), kSlots, kSlots, 40 + s, "mp_toujane", "sd"});
            auto done = store->recordSamples(samples);
            if (!done)
                throw std::runtime_error(done.error());
        }
    }
    store.reset(); // folds the journal into the file
    if (const char* keep = std::getenv("KORVIX2_BENCH_KEEP")) {
        std::error_code ec;
        fs::copy_file(file, fs::path(keep) / ("busy-" + std::to_string(days) + "d.sqlite"),
                      fs::copy_options::overwrite_existing, ec);
    }
    if (kinds) {
        // Each table with its indexes.
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT m.tbl_name, sum(d.pgsize) FROM dbstat d JOIN sqlite_schema m ON m.name = d.name "
                               "GROUP BY m.tbl_name",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                kinds->counters[std::string("MB_") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
                    static_cast<double>(sqlite3_column_int64(stmt, 1)) / 1e6;
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    return static_cast<double>(fs::file_size(file)) / 1e6;
}

// Thirty days take long to generate: the size after one and after three days, extrapolated along
// that line to thirty. Every kind of row grows each day; the regulars still come for the first time
// in those days, more than later, so the line rises too steeply rather than too flat.
void BM_BusyStoreSize(benchmark::State& state)
{
    double one = 0;
    double three = 0;
    for (auto _ : state) {
        one = busyStoreMegabytes(1);
        three = busyStoreMegabytes(3);
    }
    state.counters["MB_1d"] = one;
    state.counters["MB_3d"] = three;
    state.counters["MB_30d"] = three + (three - one) / 2 * 27;
}
BENCHMARK(BM_BusyStoreSize)->Iterations(1)->Unit(benchmark::kSecond);

// What one day of them takes, table by table (each with its indexes).
void BM_BusyStoreKinds(benchmark::State& state)
{
    for (auto _ : state)
        busyStoreMegabytes(1, &state);
}
BENCHMARK(BM_BusyStoreKinds)->Iterations(1)->Unit(benchmark::kSecond);

// The month itself, generated day by day: about two minutes a day on this machine, so only when
// asked for with KORVIX2_BUSY_DAYS=30.
void BM_BusyStoreDays(benchmark::State& state)
{
    double size = 0;
    for (auto _ : state)
        size = busyStoreMegabytes(static_cast<int>(state.range(0)));
    state.counters["MB"] = size;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* days = std::getenv("KORVIX2_BUSY_DAYS"); days && std::atoi(days) > 0)
        benchmark::RegisterBenchmark("BM_BusyStoreDays", BM_BusyStoreDays)
            ->Arg(std::atoi(days))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
