// korvix2-testserver: simulated Call of Duty servers on one address, for scripts, benchmarks and the
// demo. Prints "listening ADDRESS:PORT EDITION" per server once all are bound, then serves until
// SIGINT or SIGTERM.

#include "testserver/ContentGenerator.h"
#include "testserver/ServerFarm.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

using namespace korvix::testserver;

namespace {

// The help text in main spells this name out again, so change both together.
constexpr const char* kPasswordVariable = "KORVIX2_TESTSERVER_RCON_PASSWORD";

// There is no default case, so compilers can warn when an outcome is added without a text.
std::string_view outcomeText(RconLogEntry::Outcome outcome)
{
    switch (outcome) {
    case RconLogEntry::Outcome::Executed:
        return "executed";
    case RconLogEntry::Outcome::BadPassword:
        return "bad password";
    case RconLogEntry::Outcome::NoPassword:
        return "no password set";
    case RconLogEntry::Outcome::Gated:
        return "dropped by the rcon gate";
    case RconLogEntry::Outcome::Silent:
        return "ignored (silent)";
    }
    return "";
}

} // namespace

// Parses the options, reads the password, blocks the signals, binds the sockets, starts the farm
// and then sleeps in sigwait. Returns 0 after a signal or --help, 2 for bad options or an
// unreadable password file, and 3 when setting up a server or the master throws.
int main(int argc, char** argv)
{
    CLI::App app{"Simulated Call of Duty, United Offensive and Call of Duty 2 servers on loopback.\n"
                 "The rcon password comes from $KORVIX2_TESTSERVER_RCON_PASSWORD or --rcon-password-file."};
    int count = 1;
    int basePort = 28960;
    std::string bindAddress = "127.0.0.1";
    std::string editionText = "cod2";
    // 0 lies outside the range --protocol accepts, so it marks the option as not given; chunkSize
    // uses 0 the same way.
    int protocol = 0;
    int players = 6;
    int delayMs = 0;
    int jitterMs = 0;
    double dropRate = 0.0;
    double replyDropRate = 0.0;
    bool reorder = false;
    int silentEvery = 0;
    bool rconGate = false;
    double churnSeconds = 0.0;
    std::uint64_t seed = 1;
    std::size_t chunkSize = 0;
    std::string passwordFile;
    // Optional because 0 is a valid request for an ephemeral port and so cannot stand for "no
    // master".
    std::optional<int> masterPort;
    bool quiet = false;
    bool publicAddresses = false;

    app.add_option("--count", count, "Number of servers")->check(CLI::Range(1, 4096));
    app.add_option("--base-port", basePort, "Port of the first server, the others follow; 0 for ephemeral ports")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", bindAddress, "Address to bind (IPv4)");
    app.add_option("--edition", editionText, "cod1, uo, cod2, or mixed (cod1, uo, cod2 in turn)")
        ->check(CLI::IsMember({"cod1", "uo", "cod2", "mixed"}));
    app.add_option("--protocol", protocol, "Protocol number instead of the edition's own")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--players", players, "Players per server")->check(CLI::Range(0, 64));
    app.add_option("--delay", delayMs, "Reply delay in ms")->check(CLI::Range(0, 600000));
    app.add_option("--jitter", jitterMs, "Reply delay varies by up to this many ms")->check(CLI::Range(0, 600000));
    app.add_option("--drop", dropRate, "Share of requests lost (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_option("--reply-drop", replyDropRate, "Share of reply datagrams lost (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_flag("--reorder", reorder, "Send multi-datagram replies second, first, third, ...");
    app.add_option("--silent-every", silentEvery, "Every K-th server answers nothing")->check(CLI::Range(0, 4096));
    app.add_flag("--rcon-gate", rconGate, "Answer at most one rcon request per 500 ms per server");
    app.add_option("--churn", churnSeconds, "Every this many seconds one player leaves and a new one joins")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--seed", seed, "Seed for content, drops, jitter and churn");
    app.add_option("--chunk-size", chunkSize, "Print buffer size per rcon datagram instead of the edition's")
        ->check(CLI::Range(2, 65000));
    app.add_option("--rcon-password-file", passwordFile, "File whose first line is the rcon password");
    app.add_option("--master-port", masterPort, "Also run a master server on this port (0: ephemeral)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--quiet", quiet, "No activity lines on stderr");
    app.add_flag(
        "--public-addresses", publicAddresses,
        "Players come from public networks of several countries (flags in a demo) instead of documentation networks");

    // CLI11 also reports --help by throwing, with exit code 0. app.exit prints the message, and
    // its various error codes are folded into 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    // The last port is base + count - 1: 65530 with 6 servers ends at 65535 and passes, with 7 it
    // is rejected. This keeps the 16-bit cast below from wrapping. Base port 0 is exempt, as no
    // port is counted up from it.
    if (basePort > 0 && basePort + count - 1 > 65535) {
        std::cerr << "korvix2-testserver: --base-port " << basePort << " leaves no room for " << count << " servers\n";
        return 2;
    }

    std::string password;
    // A given file wins over the environment, even if its first line is empty.
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) {
            std::cerr << "korvix2-testserver: cannot read " << passwordFile << "\n";
            return 2;
        }
        std::getline(in, password);
        // getline removes only the newline, so a file with CRLF endings would leave a carriage
        // return in the password.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    } else if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        password = fromEnvironment;
    }

    // Signals are taken by sigwait below; the farm's thread must not receive them.
    sigset_t signals;
    // A new thread inherits its creator's signal mask, so this must come before farm.start(). A
    // signal arriving during setup stays pending until sigwait takes it.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ContentGenerator generator(seed);
    generator.usePublicAddresses(publicAddresses);
    ServerFarm farm(bindAddress);
    const MasterServer* master = nullptr;
    try {
        for (int i = 0; i < count; ++i) {
            Edition edition = Edition::Cod2;
            // "mixed" cycles with the index, so index 4 gives value 1; the cast relies on Edition
            // using the values 0 to 2. Otherwise the IsMember check has already limited the text
            // to three names, so the optional is dereferenced without a test.
            if (editionText == "mixed")
                edition = static_cast<Edition>(i % 3);
            else
                edition = *editionFromName(editionText);
            ServerConfig config = generator.server(edition, i, players);
            config.port = static_cast<std::uint16_t>(basePort == 0 ? 0 : basePort + i);
            config.protocol = protocol;
            config.rconPassword = password;
            config.publicAddresses = publicAddresses;
            config.knobs.delayMs = delayMs;
            config.knobs.jitterMs = jitterMs;
            config.knobs.dropRate = dropRate;
            config.knobs.replyDropRate = replyDropRate;
            config.knobs.reorder = reorder;
            // Counts from one: with 4, indexes 3 and 7 are silent. Testing for 0 first avoids a
            // modulo by zero.
            config.knobs.silent = silentEvery > 0 && (i + 1) % silentEvery == 0;
            config.knobs.rconGate = rconGate;
            // 0.5 seconds become 500 ms, and the upper limit of 86400 gives 86400000, which fits a
            // 32-bit int.
            config.knobs.churnIntervalMs = static_cast<int>(churnSeconds * 1000.0);
            config.knobs.printChunkSize = chunkSize;
            // Binds the port at once, so one already in use throws here, before any listening line
            // is printed.
            farm.addServer(std::move(config));
        }
        if (masterPort)
            master = &farm.addMaster(static_cast<std::uint16_t>(*masterPort));
    } catch (const std::exception& e) {
        std::cerr << "korvix2-testserver: " << e.what() << "\n";
        return 3;
    }

    if (!quiet) {
        // Set before start so that early requests are reported too. The lambda holds bindAddress
        // by reference, which works because the string is declared before the farm and so outlives
        // it.
        farm.setRconObserver([&bindAddress](const GameServer& server, const RconLogEntry& entry) {
            std::fprintf(stderr, "rcon %s:%u from %s %s: %s\n", bindAddress.c_str(), server.port(), entry.from.c_str(),
                         std::string(outcomeText(entry.outcome)).c_str(), entry.command.c_str());
        });
    }
    farm.start();
    for (std::size_t i = 0; i < farm.size(); ++i) {
        const GameServer& server = farm.server(i);
        std::printf("listening %s:%u %s\n", bindAddress.c_str(), server.port(),
                    std::string(editionName(server.edition())).c_str());
    }
    if (master)
        std::printf("listening %s:%u master\n", bindAddress.c_str(), master->port());
    // Output to a pipe is normally fully buffered and sigwait blocks next, so without the flush a
    // waiting script would not see the lines.
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    farm.stop();
    return 0;
}
