#include "RconQueries.h"

#include "core/RconReplies.h"
#include "storage/TextCase.h"
#include "storage/Trace.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace korvix {
namespace {

// A real table of 64 clients is under 8 KB; a server flooding more is cut off here.
constexpr std::size_t kMaxStatusReply = 256 * 1024;

std::string idx(int i)
{
    return std::to_string(i);
}

} // namespace

RconRead readRconStatus(UdpEndpoint& endpoint, Server& server, [[maybe_unused]] int serverIndex,
                        const ExchangeContext& context)
{
    try {
        const auto [ip, port, pw] = server.read(
            [](const ServerState& s) { return std::tuple(s.settings.ip, s.settings.port, s.settings.rconPassword); });
        if (pw.empty())
            return RconRead::NoAnswer;
        if (!endpoint.hasDestination(ip, port) && !endpoint.setDestination(ip, port))
            return RconRead::NoAnswer;
        const auto start = std::chrono::steady_clock::now();
        if (!endpoint.send(rconDatagram(pw, "status")))
            return RconRead::NoAnswer;
        std::vector<std::string> datagrams;
        const auto window = std::chrono::milliseconds(context.timing.rconStatusWindowMs);
        std::size_t total = 0;
        while (std::chrono::steady_clock::now() - start <= window && total < kMaxStatusReply) {
            std::string d = endpoint.receiveFromDestination(context.timing.replyTimeoutMs);
            if (d.empty())
                break;
            total += d.size();
            datagrams.push_back(std::move(d));
        }
        markExchanged(server);
        if (datagrams.empty())
            return RconRead::NoAnswer;
        const auto joined = joinStatusReply(datagrams);
        if (!joined) {
            const bool refused =
                std::any_of(datagrams.begin(), datagrams.end(), [](const std::string& d) { return isRconRefusal(d); });
            return refused ? RconRead::Refused : RconRead::Unreadable;
        }
        if (statusTableOf(*joined) == StatusTable::Unknown) {
            trace::line("getstatus Status: a status table of unknown columns");
            return RconRead::Unreadable;
        }
        // Rows are reused by the parse.
        RconPlayers table = server.read([](const ServerState& s) { return s.status.rconPlayers; });
        parseRconStatus(*joined, table);
        server.update([&table](ServerState& s) { s.status.rconPlayers = std::move(table); });
        return RconRead::Done;
    } catch (const std::exception& e) {
        trace::failure("getstatus Status", e.what());
        return RconRead::NoAnswer;
    }
}

// Folds refused, unreadable and unanswered into false; callers that need the reason use
// readRconStatus.
bool fetchRconStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context)
{
    return readRconStatus(endpoint, server, serverIndex, context) == RconRead::Done;
}

bool fetchMapList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& target,
                  const ExchangeContext& context)
{
    return readMapList(endpoint, server, serverIndex, target, context) == RconRead::Done;
}

RconRead readMapList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& target,
                     const ExchangeContext& context)
{
    // Stays NoAnswer both when nothing came back and when an exception ends the query early.
    RconRead result = RconRead::NoAnswer;
    try {
        trace::line("maplist start servrid:" + idx(serverIndex));
        const std::string edition = server.read([](const ServerState& s) { return s.status.codVersion; });
        // A long listing comes in two datagrams; the second follows at once or not at all.
        const ExchangeReply reply = sendRconCommand(endpoint, server, serverIndex, mapListCommand(edition), context,
                                                    [&context](UdpEndpoint& e, int timeoutMs) {
            // The first receive waits as long as sendRconCommand allows, the second only for its
            // own listingSecondMs, which is spent even if there is no second part.
            std::string first = e.receiveFromDestination(timeoutMs);
            const std::string second = e.receiveFromDestination(context.timing.listingSecondMs);
            return joinListing(std::move(first), second);
        });
        trace::line("maplist reply servrid:" + idx(serverIndex));
        // A refusal is no empty listing: the maps are unknown, not none.
        if (reply.answered() && isRconRefusal(reply.text)) {
            result = RconRead::Refused;
        } else if (reply.answered()) {
            std::vector<std::string> maps;
            parseMapListing(reply.text, maps);
            // Names are appended, not replaced: a target of 3 names and a listing of 5 give 8. A
            // caller that wants only this server's maps passes an empty list.
            target.insert(target.end(), maps.begin(), maps.end());
            result = RconRead::Done;
        }
        trace::line("maplist fertig servrid:" + idx(serverIndex));
    } catch (const std::exception& e) {
        trace::failure("getstatus FetchMaplist", e.what());
    }
    return result;
}

// Uses just the text sendRconCommand returned, without waiting for further datagrams. An empty
// result can mean an empty value or no answer; queryVariable tells these apart.
std::string readVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                         const ExchangeContext& context)
{
    try {
        const ExchangeReply reply = sendRconCommand(endpoint, server, serverIndex, name, context);
        return reply.answered() ? parseVarGetReply(reply.text, name) : std::string();
    } catch (const std::exception& e) {
        trace::failure("getstatus VarGet", e.what());
        return {};
    }
}

VariableValue queryVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                            const ExchangeContext& context)
{
    VariableValue result;
    try {
        const ExchangeReply reply = sendRconCommand(endpoint, server, serverIndex, name, context);
        if (!reply.answered())
            return result;
        if (isRconRefusal(reply.text)) {
            result.outcome = RconRead::Refused;
            return result;
        }
        // A variable's reply quotes its name first; an unknown name is taken as a command and prints nothing.
        const std::string_view body =
            std::string_view(reply.text)
                .substr(reply.text.starts_with(kPrintHeader) ? kPrintHeader.size() : reply.text.size());
        // Without the print header body is empty, and the size test then gives npos, hence
        // Unreadable. For a body starting with "sv_hostname" in quotes, the closing quote is at 12
        // and substr(1, 11) yields the name to compare.
        const std::size_t close = body.size() > 1 && body[0] == '"' ? body.find('"', 1) : std::string_view::npos;
        if (close == std::string_view::npos || !equalsNoCase(body.substr(1, close - 1), name)) {
            result.outcome = RconRead::Unreadable;
            return result;
        }
        // The remaining datagrams are awaited only now, so a refusal or a reply to something else
        // returns without that wait. The predicate lets an abort request end it early.
        const auto aborted = [&context, serverIndex] { return abortRequested(context, serverIndex); };
        result.value = parseVarGetReply(joinLongReply(endpoint, reply.text, context.timing, aborted), name);
        result.outcome = RconRead::Done;
    } catch (const std::exception& e) {
        trace::failure("getstatus VarGet", e.what());
    }
    return result;
}

std::string joinLongReply(UdpEndpoint& endpoint, std::string first, const ExchangeTiming& timing,
                          const std::function<bool()>& stop)
{
    // The first part keeps its print header and later parts lose theirs, so the joined text has a
    // single header, like a reply that fitted in one datagram.
    for (const auto& more : receiveRest(endpoint, timing, stop))
        first += more.substr(more.starts_with(kPrintHeader) ? kPrintHeader.size() : 0);
    return first;
}

// Differs from readVariable in collecting the rest of a split reply, at the cost of the extra
// wait.
std::string readLongVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                             const ExchangeContext& context)
{
    try {
        const ExchangeReply reply = sendRconCommand(endpoint, server, serverIndex, name, context);
        if (!reply.answered())
            return {};
        const auto aborted = [&context, serverIndex] { return abortRequested(context, serverIndex); };
        return parseVarGetReply(joinLongReply(endpoint, reply.text, context.timing, aborted), name);
    } catch (const std::exception& e) {
        trace::failure("getstatus VarGet", e.what());
        return {};
    }
}

bool fetchConfigList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& list,
                     const ExchangeContext& context)
{
    try {
        // parseCfgListing alone decides whether the listing was usable; an exception in the
        // exchange or the parse gives false.
        return parseCfgListing(sendRconCommand(endpoint, server, serverIndex, "dir / .cfg", context).text, list);
    } catch (const std::exception& e) {
        trace::failure("cmdthread GetCFGlist", e.what());
        return false;
    }
}

} // namespace korvix
