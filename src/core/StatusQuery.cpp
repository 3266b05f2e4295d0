#include "StatusQuery.h"

#include "core/StatusReply.h"
#include "storage/Trace.h"

#include <mutex>

namespace korvix {

bool queryStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context)
{
    const ExchangeTiming& t = context.timing;
    bool result = false;
    try {
        std::string ip;
        int port = 0;
        {
            std::lock_guard guard(server.lock);
            ip = server.Pip;
            port = server.Pport;
        }
        const std::int32_t t0 = monotonicMs();
        std::string bytes;
        if ((endpoint.hasDestination(ip, port) || endpoint.setDestination(ip, port)) &&
            endpoint.send("\xFF\xFF\xFF\xFFgetstatus"))
            bytes = endpoint.receiveFromDestination(t.replyTimeoutMs);
        // Stray datagrams (late replies of earlier exchanges) must not be taken by the next query.
        endpoint.drain(t.statusDrainMs);
        const bool hasHeader = bytes.compare(0, kStatusHeader.size(), kStatusHeader) == 0;
        const std::int32_t p = monotonicMs() - t0 - t.statusDrainMs;
        if (bytes.empty() || bytes[0] == '\0') {
            std::lock_guard guard(server.lock);
            server.ping = 999;
        } else if (hasHeader && bytes.size() >= 2 && bytes[bytes.size() - 2] != '\0') {
            // Parsed outside the lock; the lists are swapped in whole.
            const std::string_view text = std::string_view(bytes).substr(std::min<std::size_t>(19, bytes.size()), 9999);
            ServerVariables vars;
            StatusPlayers players;
            parseServerVariables(text, vars);
            parseStatusPlayers(text, players);
            std::lock_guard guard(server.lock);
            if (p > 0)
                server.ping = p;
            server.serverinfo = std::move(vars);
            server.playerinfo = std::move(players);
            result = true;
        }
    } catch (const std::exception& e) {
        trace::failure("getstatus Getstatus", e.what());
        result = false;
    }
    trace::line("getstatus fertig servrid:" + std::to_string(serverIndex));
    return result;
}

} // namespace korvix
