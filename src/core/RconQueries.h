#pragma once

#include "core/Exchange.h"

#include <functional>
#include <string>
#include <vector>

namespace korvix {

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
