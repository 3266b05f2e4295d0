// Arbitrary bytes as the two datagrams of a directory listing (the second starts at the next four
// 0xFF bytes): joining and both list parsers must stay in bounds and never grow past what arrived.
#include "core/RconReplies.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(bytes.find("\xFF\xFF\xFF\xFF", 1), bytes.size());
    const std::string a(bytes.substr(0, cut));
    const std::string_view b = bytes.substr(cut);

    const std::string listing = korvix::joinListing(a, b);
    if (listing.size() > a.size() + b.size())
        std::abort();
    std::vector<std::string> maps;
    korvix::parseMapListing(listing, maps);
    for (const auto& map : maps) {
        if (map.empty() || map.find('\n') != std::string::npos)
            std::abort();
    }

    std::vector<std::string> configs;
    const bool found = korvix::parseCfgListing(a, configs);
    if (!found && !configs.empty())
        std::abort();
    korvix::parseCfgListing(listing, configs);
    return 0;
}
