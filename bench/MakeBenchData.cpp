// korvix2-benchdata: a data folder as a heavy user has it, for the whole-program benchmarks:
// servers.cfg with COUNT servers on 127.0.0.1 from BASE_PORT, guids.dat with GUIDS records, and
// optionally mservers.dat with FOUND servers of a browser refresh.
#include "browser/FoundServerFile.h"
#include "core/AddServer.h"
#include "core/ServerList.h"
#include "storage/AtomicFile.h"
#include "storage/ByteReader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// 45-byte records: the GUID as a 32-bit number, then the name as a length byte and 40 bytes.
std::string guidRecords(int count)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * 45);
    for (int i = 0; i < count; ++i) {
        const int guid = 100000 + (i * 7919) % 900000; // six digits, spread out, distinct for count <= 900000
        const std::string name = "Bench^1Player^7" + std::to_string(i);
        korvix::appendLE(out, static_cast<std::uint32_t>(guid), 4);
        out += static_cast<char>(name.size());
        out += name;
        out.append(40 - name.size(), '\0');
    }
    return out;
}

std::vector<korvix::FoundServer> foundServers(int count)
{
    std::vector<korvix::FoundServer> records;
    for (int i = 0; i < count; ++i) {
        korvix::FoundServer r;
        r.ip = "198.51.100." + std::to_string(1 + i % 250);
        r.port = std::to_string(28960 + i / 250);
        r.hostname = "^2Found ^7" + std::to_string(i);
        r.mapname = "mp_toujane";
        r.clients = std::to_string(i % 20);
        r.maxclients = "20";
        r.gametype = "tdm";
        r.answered = true;
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: korvix2-benchdata DIR COUNT BASE_PORT GUIDS [FOUND]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int basePort = std::atoi(argv[3]);
    const int guids = std::atoi(argv[4]);
    const int found = argc == 6 ? std::atoi(argv[5]) : 0;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    korvix::ServerList servers;
    korvix::AddServerContext context; // no name lookup, no country, one save at the end
    // Added from the last port down, so that the list reads in port order as the GUI puts new ones on top.
    for (int i = count - 1; i >= 0; --i) {
        const std::string text = "127.0.0.1:" + std::to_string(basePort + i);
        if (!korvix::addServerFromText(servers, text, "", context).added) {
            std::fprintf(stderr, "korvix2-benchdata: %s was not taken\n", text.c_str());
            return 3;
        }
    }
    const auto saved = servers.save(dir / "servers.cfg");
    auto written = saved.ok ? korvix::files::writeAtomically(dir / "guids.dat", guidRecords(guids))
                            : korvix::Result<void>::failure(saved.error);
    if (written && found > 0)
        written = korvix::saveFoundServers(dir / "mservers.dat", foundServers(found));
    if (!written) {
        std::fprintf(stderr, "korvix2-benchdata: %s\n", written.error().c_str());
        return 3;
    }
    return 0;
}
