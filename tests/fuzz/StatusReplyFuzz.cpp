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

    korvix::ServerState server;
    server.settings.name = "user's name";
    korvix::parseServerVariables(text, server.status.variables);
    korvix::parseStatusPlayers(text, server.status.statusPlayers);
    korvix::applyStatusVariables(server);

    for (const auto& item : server.status.variables) {
        if (item.key.size() > 250 || item.value.size() > 250)
            std::abort();
    }
    for (const auto& player : server.status.statusPlayers) {
        if (player.name.size() > 250)
            std::abort();
    }
    const korvix::ServerStatus& status = server.status;
    if (server.settings.name.empty() || server.settings.name.size() > 250 || status.gametype.size() > 4 ||
        status.mapName.size() > 250)
        std::abort();
    if (!korvix::editionOfCodVersion(status.codVersion) && !status.codVersion.empty())
        std::abort();
    return 0;
}
