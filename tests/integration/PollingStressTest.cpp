// Sixty workers polling churning servers while the main thread adds, moves and deletes servers,
// changes the selection and queues commands. `make test` runs it under ThreadSanitizer for 60 s
// (KORVIX2_STRESS_SECONDS); elsewhere it runs briefly.
#include "core/PollingEngine.h"
#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace korvix;
namespace ts = korvix::testserver;
using namespace std::chrono_literals;

namespace {

// Without the variable the run lasts 10 seconds. atoi gives 0 for text that is not a number, and
// max raises that, like a negative value, to one second.
int stressSeconds()
{
    const char* env = std::getenv("KORVIX2_STRESS_SECONDS");
    return env ? std::max(1, std::atoi(env)) : 10;
}

// The main thread alone changes the list and hands it over with publish(), while the workers write
// into the Server objects it reads. Servers are held by shared_ptr, so one that was removed from
// the list stays alive for whoever still holds it.
TEST(PollingStressTest, WorkersAndTheMainThreadShareTheServers)
{
    ts::ServerFarm farm;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 40; ++i) {
        ts::ServerConfig c;
        c.hostname = "Stress " + std::to_string(i);
        c.rconPassword = "pw";
        for (int p = 0; p < 6; ++p) {
            ts::Player pl;
            pl.name = "S" + std::to_string(i) + "P" + std::to_string(p);
            // Six players per server fit into a step of ten, so the starting guids are unique:
            // player 5 on server 3 gets 200035.
            pl.guid = 200000 + i * 10 + p;
            c.players.push_back(pl);
        }
        // Changing players keep bringing new names, and the lost requests send the workers through
        // their retry paths.
        c.knobs.churnIntervalMs = 300;
        c.knobs.dropRate = 0.05;
        ports.push_back(farm.addServer(c).port());
    }
    farm.start();

    // The engine receives pointers to both objects, so they are declared before it and outlive it.
    GuidDatabase guids;
    IpRanges ranges;
    // One range spans the whole IPv4 space, so a lookup of any address finds an entry.
    ranges.loadBytes(IpRanges::encode({{0, 0xFFFFFFFFLL, "ZZ", "Anywhere"}}));
    PollTiming timing;
    timing.cycleSleepMs = 50;
    timing.rotationSleepMs = 50;
    timing.idleSleepMs = 10;
    timing.exchange.pacingMs = 100;
    timing.exchange.replyTimeoutMs = 200;
    timing.exchange.maxAttempts = 2;
    timing.exchange.statusDrainMs = 10;
    timing.exchange.listingSecondMs = 50;
    timing.statusRetryPauseMs = 20;
    timing.statusAttempts = 2;
    PollingEngine engine(
        PlayerLookups{&guids, &ranges,
                      [](const std::string&, const std::atomic<bool>*) { return std::string("host"); }},
        timing);

    ServerList servers;
    // The remainder maps any number to a farm port. There are 60 servers but 40 ports, so entry 45
    // uses the same port as entry 5, and two Server objects may poll one simulated server at once.
    auto makeServer = [&](std::size_t i) {
        ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = ports[i % ports.size()];
        settings.rconPassword = "pw";
        return std::make_shared<Server>(std::move(settings));
    };
    for (std::size_t i = 0; i < 60; ++i)
        servers.append(makeServer(i));
    engine.publish(servers);
    engine.start();

    // The process id keeps runs at the same time from writing to each other's file.
    const auto saveFile =
        std::filesystem::temp_directory_path() / ("korvix2-stress-" + std::to_string(::getpid()) + ".cfg");
    ::setenv("XDG_CONFIG_HOME", (std::filesystem::temp_directory_path() / "korvix2-stress-config").c_str(), 1);
    // The fixed seed repeats the order of the actions; how they interleave with the workers still
    // differs from run to run.
    std::mt19937 rng(7);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(stressSeconds());
    int ticks = 0;
    while (std::chrono::steady_clock::now() < end) {
        const int n = static_cast<int>(servers.count());
        switch (rng() % 6) {
        case 0:
            servers.append(makeServer(rng()));
            break;
        case 1:
            // Removing only above ten keeps at least ten servers, so the remainders by n never
            // divide by zero.
            if (n > 10)
                servers.remove(rng() % n);
            break;
        case 2:
            if (n > 1)
                servers.move(rng() % n, rng() % n);
            break;
        case 3:
            // Yields -1 to n, so with 60 servers -1 to 60: no selection and an index just past the
            // end both occur.
            engine.setSelectedIndex(static_cast<int>(rng() % (n + 2)) - 1);
            break;
        case 4:
            engine.queueCommand(static_cast<int>(rng() % n), rng() % 2 ? "say hello" : "sleep20");
            break;
        case 5:
            engine.requestAbort();
            break;
        }
        engine.publish(servers);
        // n dates from before this tick's action. After a removal the last index names no server,
        // and a server just appended is shown from the next tick on.
        std::vector<int> visible;
        for (int i = 0; i < std::min(n, 70); ++i)
            visible.push_back(i);
        engine.visibleServers().assign(visible);
        // Every third tick switches to the rotation, so the slots are reassigned while workers are
        // using them.
        engine.fillPollSlots(++ticks % 3 == 0 ? PollPolicy::TwoAtATime : PollPolicy::AllVisible);
        // What the window reads on each tick.
        for (std::size_t i = 0; i < servers.count(); ++i) {
            const auto& s = servers.at(i);
            // volatile keeps the compiler from dropping a read whose result is not used.
            volatile std::size_t rows = s->read([](const ServerState& st) {
                return st.status.players.size() + st.status.variables.size() + st.status.mapList.size();
            });
            (void)rows;
            const ServerState copy = s->snapshot();
            volatile std::size_t names = copy.settings.name.size() + copy.status.statusPlayers.size();
            (void)names;
        }
        guids.records();
        // Saving reads the names the workers write.
        if (ticks % 50 == 0) {
            EXPECT_TRUE(servers.save(saveFile).ok);
        }
        std::this_thread::sleep_for(5ms);
    }
    // The workers must have ended before the checks below, or the counts could still move.
    engine.stop();
    std::filesystem::remove(saveFile);

    std::size_t online = 0;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        online += servers.at(i)->read([](const ServerState& st) { return st.status.online; }) ? 1 : 0;
    }
    EXPECT_GT(online, 0u);
    EXPECT_GT(guids.count(), 0u);
    std::size_t polled = 0;
    for (std::size_t i = 0; i < farm.size(); ++i)
        polled += farm.server(i).getstatusCount();
    // More than 40 requests over 40 simulated servers means more than one each on average.
    EXPECT_GT(polled, 40u);
}

} // namespace
