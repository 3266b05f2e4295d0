/*
 * Runs one getstatus exchange over a UDP endpoint and writes its outcome to a server. The network
 * part builds a StatusAnswer on its own, a second step moves it into the status, and queryStatus
 * joins the two. Of a failed query at most the ping reaches the server, so the last variables and
 * players stay.
 */
#include "StatusQuery.h"

#include "core/StatusReply.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"

namespace korvix {

StatusAnswer fetchStatus(UdpEndpoint& endpoint, const std::string& ip, int port, const ExchangeTiming& t)
{
    StatusAnswer answer;
    const std::int32_t t0 = monotonicMs();
    std::string bytes;
    if ((endpoint.hasDestination(ip, port) || endpoint.setDestination(ip, port)) &&
        endpoint.send("\xFF\xFF\xFF\xFFgetstatus"))
        bytes = endpoint.receiveFromDestination(t.replyTimeoutMs);
    // Stray datagrams (late replies of earlier exchanges) must not be taken by the next query.
    endpoint.drain(t.statusDrainMs);
    const bool hasHeader = bytes.compare(0, kStatusHeader.size(), kStatusHeader) == 0;
    // The drain lasts its full time unless cancelled, so it is subtracted: 65 ms in all with a 20
    // ms drain gives a ping of 45.
    const std::int32_t p = monotonicMs() - t0 - t.statusDrainMs;
    if (bytes.empty() || bytes[0] == '\0') {
        answer.ping = 999;
    } else if (hasHeader && bytes.size() >= 2 && bytes[bytes.size() - 2] != '\0') {
        // 19 is the 18-byte header plus its newline; the clamp keeps substr from throwing on a
        // shorter reply.
        const std::string_view text = std::string_view(bytes).substr(std::min<std::size_t>(19, bytes.size()), 9999);
        parseServerVariables(text, answer.variables);
        parseStatusPlayers(text, answer.players);
        if (p > 0)
            answer.ping = p;
        answer.answered = true;
    }
    return answer;
}

void applyStatusAnswer(ServerStatus& status, StatusAnswer&& answer)
{
    if (answer.ping)
        status.ping = *answer.ping;
    if (answer.answered) {
        status.variables = std::move(answer.variables);
        status.statusPlayers = std::move(answer.players);
    }
}

bool queryStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context)
{
    bool result = false;
    try {
        // The pair holds copies, so the network wait runs outside the read and update callbacks.
        const auto [ip, port] =
            server.read([](const ServerState& s) { return std::pair(s.settings.ip, s.settings.port); });
        StatusAnswer answer = fetchStatus(endpoint, ip, port, context.timing);
        result = answer.answered;
        server.update([&answer](ServerState& s) { applyStatusAnswer(s.status, std::move(answer)); });
    } catch (const std::exception& e) {
        trace::failure("getstatus Getstatus", e.what());
        result = false;
    }
    trace::line(std::string(trace::words::kStatusDone) + std::to_string(serverIndex));
    return result;
}

} // namespace korvix
