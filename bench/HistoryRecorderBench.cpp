// What recording the player history costs the program: 500 polled servers with 20 players each, every
// server polled every cycle, into the SQLite store of a temporary folder. The clock is simulated, so
// that an hour of polling runs in seconds; the CPU time of the whole process (the polling side's
// copies and the writer thread with SQLite) is set against the time the cycles stand for.
// Usage: history_recorder_bench [MINUTES] [CHURN_PER_CYCLE]
#include "history/HistoryRecorder.h"
#include "history/PollHistoryFeed.h"
#include "history/SqliteHistory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace korvix;
using namespace korvix::history;

namespace {

constexpr int kServers = 500;
constexpr int kPlayers = 20;
// The engine's pause between two polls of a server: the shortest time a poll cycle can take.
constexpr double kCycleSeconds = 2.2;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

MergedPlayer player(int server, int serial)
{
    MergedPlayer p;
    p.name = "^" + std::to_string(serial % 10) + "Player^7 " + std::to_string(serial);
    p.guid = std::to_string(100000 + serial);
    p.ip = "81." + std::to_string(server % 250) + "." + std::to_string(serial % 250) + "." +
           std::to_string(serial / 250 % 250);
    p.address = p.ip + ":28960";
    p.countryCode = "DE";
    p.provider = "dsl-" + std::to_string(serial) + ".example.net";
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    const int churn = argc > 2 ? std::atoi(argv[2]) : 25; // servers with one player changing per cycle
    char folder[] = "/tmp/korvix2-historybench-XXXXXX";
    if (!mkdtemp(folder))
        return 3;
    const std::filesystem::path file = std::filesystem::path(folder) / std::string(kHistoryFileName);
    auto store = openSqliteHistory(file);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().c_str());
        return 3;
    }

    std::vector<std::shared_ptr<Server>> servers;
    int serial = 0;
    for (int s = 0; s < kServers; ++s) {
        ServerSettings settings;
        settings.ip = "10." + std::to_string(s / 250) + "." + std::to_string(s % 250) + ".1";
        settings.port = 28960;
        auto server = std::make_shared<Server>(settings);
        server->update([&](ServerState& state) {
            state.status.online = true;
            state.status.ping = 40;
            state.status.maxClients = 24;
            state.status.mapName = "mp_toujane";
            state.status.gametype = "tdm";
            for (int p = 0; p < kPlayers; ++p)
                state.status.players.push_back(player(s, serial++));
        });
        servers.push_back(std::move(server));
    }

    Seconds simulated = 1'800'000'000;
    HistoryRecorder::Options options;
    options.flushInterval = std::chrono::hours(1); // one transaction a cycle, as flush() below asks
    options.clock = [&simulated] { return simulated; };
    options.firstPruneDelay = 60;
    HistoryRecorder recorder(std::move(*store), options);
    PollHistoryFeed feed(recorder);

    const int cycles = int(minutes * 60 / kCycleSeconds);
    std::mt19937 random(7);
    double pollingCpu = 0;
    double firstCycleCpu = 0;
    const double startCpu = processCpuSeconds();
    std::uint64_t submitted = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        simulated = 1'800'000'000 + Seconds(cycle * kCycleSeconds);
        for (int c = 0; c < churn; ++c) {
            auto& server = *servers[random() % kServers];
            server.update([&](ServerState& state) {
                state.status.players[random() % kPlayers] = player(int(random() % kServers), serial++);
            });
        }
        const double before = threadCpuSeconds();
        for (const auto& server : servers)
            feed.serverPolled(*server);
        pollingCpu += threadCpuSeconds() - before;
        submitted += kServers;
        recorder.flush();
        recorder.waitForCounts(
            [submitted](const HistoryRecorder::Counts& c) { return c.taken + c.dropped >= submitted; },
            std::chrono::seconds(60));
        if (cycle == 0)
            firstCycleCpu = processCpuSeconds() - startCpu;
    }
    const double totalCpu = processCpuSeconds() - startCpu;
    recorder.stop();
    const auto counts = recorder.counts();

    const double steadyPerCycle = (totalCpu - firstCycleCpu) / (cycles - 1);
    const double share = steadyPerCycle / kCycleSeconds * 100.0;
    // The engine's sixty workers poll at most 59 servers per cycle (one slot is the rotation's).
    const double perPoll = steadyPerCycle / kServers;
    const double engineShare = perPoll * 59 / kCycleSeconds * 100.0;
    std::printf("Player history recorder: %d servers x %d players, polled every %.1f s, %d simulated minutes "
                "(%d cycles), %d servers with a changed player per cycle\n",
                kServers, kPlayers, kCycleSeconds, minutes, cycles, churn);
    std::printf("first cycle (10,000 new players): %.1f ms CPU\n", firstCycleCpu * 1e3);
    std::printf("per cycle after it: %.2f ms CPU (polling side %.3f ms = %.2f us a server), %.3f %% of one core\n",
                steadyPerCycle * 1e3, pollingCpu / cycles * 1e3, pollingCpu / cycles / kServers * 1e6, share);
    std::printf("per poll of one server: %.2f us CPU; at the engine's highest rate (59 polls per %.1f s): %.3f %% "
                "of one core\n",
                perPoll * 1e6, kCycleSeconds, engineShare);
    std::printf("sets handed %llu in %llu transactions, samples %llu, dropped %llu; store %.1f MB\n",
                static_cast<unsigned long long>(counts.handed), static_cast<unsigned long long>(counts.batches),
                static_cast<unsigned long long>(counts.samples), static_cast<unsigned long long>(counts.dropped),
                double(std::filesystem::file_size(file)) / 1e6);
    std::filesystem::remove_all(folder);
    return engineShare <= 0.2 ? 0 : 1;
}
