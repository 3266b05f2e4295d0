#pragma once

#include "core/Exchange.h"

#include <functional>
#include <string>
#include <vector>

namespace korvix {

// How an rcon read ended, for callers that tell the reasons apart.
enum class RconRead {
    Done,
    NoAnswer,   // nothing came back (or nothing was sent: no password, not online)
    Refused,    // the server turned the password down
    Unreadable, // an answer, but not the one asked for: another table, no such variable
};

// The rcon "status" table into the server's `rconPlayers`, as fetchRconStatus; a table without the
// Call of Duty columns is Unreadable and leaves the rows alone.
RconRead readRconStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context = {});
// The map names as fetchMapList, telling a refused password from an empty listing.
RconRead readMapList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& target,
                     const ExchangeContext& context = {});

struct VariableValue
{
    RconRead outcome = RconRead::NoAnswer; // Unreadable: the server has no such variable
    std::string value;                     // may be empty when Done
};
// One variable, with a value that may not fit one datagram; an empty value is told from none.
VariableValue queryVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                            const ExchangeContext& context = {});

// The rcon "status" table into the server's `rconPlayers`: one attempt, the reply's datagrams collected
// for a few seconds and joined in table order. True when a table was found and parsed.
bool fetchRconStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context = {});

// Appends the server's map names (no extension) to the caller's `target`. Paced and retried like
// sendRconCommand.
bool fetchMapList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& target,
                  const ExchangeContext& context = {});

// The current value of one server variable, or empty text.
std::string readVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                         const ExchangeContext& context = {});
// The same for a value that may not fit one datagram (the map rotation): the further datagrams of the
// reply are waited for and joined, so a long value is never cut. Costs one extra short wait.
std::string readLongVariable(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view name,
                             const ExchangeContext& context = {});
// A first reply datagram with the datagrams that follow it, their print headers removed; `stop` ends
// the reading early (the exchange's abort).
std::string joinLongReply(UdpEndpoint& endpoint, std::string first, const ExchangeTiming& timing,
                          const std::function<bool()>& stop = {});

// Appends the config files of the server's base folder (".cfg" kept) to `list`.
bool fetchConfigList(UdpEndpoint& endpoint, Server& server, int serverIndex, std::vector<std::string>& list,
                     const ExchangeContext& context = {});

} // namespace korvix
