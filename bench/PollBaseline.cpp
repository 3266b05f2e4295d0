// korvix2-pollbench: the polling engine alone, as the program runs it, against COUNT servers from
// BASE_PORT for SECONDS; prints the process's CPU time and peak memory at the end.
#include "core/PollingEngine.h"
#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: korvix2-pollbench BASE_PORT COUNT SECONDS [RCON_PASSWORD_FILE]\n");
        return 2;
    }
    const int basePort = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    std::string password;
    if (argc > 4) {
        if (std::FILE* f = std::fopen(argv[4], "r")) {
            char line[256] = {};
            // Keeps the first line up to its CR or LF: "abc\r\n" gives "abc". A file that cannot
            // be opened leaves the password empty.
            if (std::fgets(line, sizeof line, f))
                password = std::string(line, std::strcspn(line, "\r\n"));
            std::fclose(f);
        }
    }

    // The engine gets pointers to these two, so they are declared before it and destroyed after
    // it.
    korvix::GuidDatabase guids;
    korvix::IpRanges ranges;
    (void)ranges.load(std::string(KORVIX2_SOURCE_DATA_DIR) + "/ipranges.dat");
    // The callback returns "?" at once, so no time goes into a lookup there.
    korvix::PollingEngine engine(korvix::PlayerLookups{
        &guids, &ranges, [](const std::string&, const std::atomic<bool>*) { return std::string("?"); }});
    korvix::ServerList servers;
    std::vector<int> visible;
    for (int i = 0; i < count; ++i) {
        korvix::ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = basePort + i;
        settings.rconPassword = password;
        servers.append(std::make_shared<korvix::Server>(std::move(settings)));
        // Every index goes in, so that the whole list counts as visible when the poll slots are
        // filled.
        visible.push_back(i);
    }
    engine.publish(servers);
    engine.start();
    engine.visibleServers().assign(visible);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The deadline is tested only between sleeps: for 10 seconds the slots are filled at about 0,
    // 1.5 and so on up to 9 s, and the loop ends near 10.5 s.
    while (std::chrono::steady_clock::now() < end) {
        engine.fillPollSlots(korvix::PollPolicy::AllVisible);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    engine.stop();

    int online = 0;
    for (std::size_t i = 0; i < servers.count(); ++i)
        online += servers.at(i)->read([](const korvix::ServerState& st) { return st.status.online; }) ? 1 : 0;
    // These figures are for the whole process: all its threads, and also the loading of the range
    // table and the engine's stop.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("servers online at the end  %d of %d\n", online, count);
    std::printf("CPU time (user+system)     %.2f s over %d s (%.1f %% of one core)\n", cpu, seconds,
                100.0 * cpu / seconds);
    // Linux gives ru_maxrss in kilobytes, hence the single division.
    std::printf("peak resident memory       %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
