// Arbitrary bytes as a statusResponse: the parsers must stay in bounds and keep every text within the
// lengths the status model promises.
#include "core/StatusReply.h"
#include "core/Server.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Seeds are whole datagrams; the worker hands the parsers what follows the header line.
    if (text.starts_with(korvix::kStatusHeader) && text.size() > korvix::kStatusHeader.size())
        text = text.substr(korvix::kStatusHeader.size() + 1, 9999);

    korvix::Server server;
    server.P_name = "user's name";
    korvix::parseServerVariables(text, server.serverinfo);
    korvix::parseStatusPlayers(text, server.playerinfo);
    korvix::applyStatusVariables(server);

    for (const auto& item : server.serverinfo) {
        if (item.key.size() > 250 || item.value.size() > 250)
            std::abort();
    }
    for (const auto& player : server.playerinfo) {
        if (player.name.size() > 250)
            std::abort();
    }
    if (server.P_name.empty() || server.P_name.size() > 250 || server.gametype.size() > 4 || server.mapname.size() > 250)
        std::abort();
    if (server.codversion != "COD1" && server.codversion != "COD1UO" && server.codversion != "COD2"
        && !server.codversion.empty())
        std::abort();
    return 0;
}
