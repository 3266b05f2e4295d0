// Arbitrary bytes as the datagrams of an rcon "status" reply (each starts at four 0xFF bytes): the
// join and the parse of every table layout must stay in bounds, and the row count must follow the
// lines up to the games' limit.
#include "core/RconReplies.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> datagrams(std::string_view bytes)
{
    constexpr std::string_view start = "\xFF\xFF\xFF\xFF";
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t next; (next = bytes.find(start, from + 1)) != std::string_view::npos; from = next)
        out.emplace_back(bytes.substr(from, next - from));
    if (from < bytes.size())
        out.emplace_back(bytes.substr(from));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto joined = korvix::joinStatusReply(datagrams(bytes));
    if (!joined)
        return 0;
    if (joined->size() > bytes.size())
        std::abort();

    korvix::RconPlayers table;
    table.setCount(3);
    table[2].address = "kept";
    korvix::parseRconStatus(*joined, table);
    const std::size_t lines = joined->empty() ? 0 : std::count(joined->begin(), joined->end(), '\n') + 1;
    switch (korvix::statusTableOf(*joined)) {
    case korvix::StatusTable::Unknown:
        // Columns not known are read as no rows rather than as nonsense.
        if (!table.empty())
            std::abort();
        break;
    case korvix::StatusTable::CallOfDuty:
        // One row per client line, at most the games' 64.
        if (table.size() != std::min<std::size_t>(lines >= 6 ? lines - 5 : 0, korvix::kMaxRconPlayers))
            std::abort();
        break;
    case korvix::StatusTable::Quake3:
    case korvix::StatusTable::Ioq3:
        // At most one row per line below the headings and dashes, none with a negative slot.
        if (table.size() > std::min<std::size_t>(lines >= 4 ? lines - 4 : 0, korvix::kMaxRconPlayers))
            std::abort();
        for (const auto& row : table) {
            if (row.num < 0 || !row.guid.empty())
                std::abort();
        }
        break;
    }
    for (const auto& row : table) {
        if (row.name.size() > joined->size() || row.guid.size() > 6)
            std::abort();
    }
    return 0;
}
