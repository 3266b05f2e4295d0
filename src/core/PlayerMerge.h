#pragma once

#include "core/Server.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace korvix {

class IpRanges;
class GuidDatabase;

// What the merge looks up for each player: the GUID database, the address ranges and the provider
// (reverse name lookup). Any of them may be missing; the fields then stay empty.
struct PlayerLookups
{
    using ProviderLookup = std::function<std::string(const std::string& ip, const std::atomic<bool>* cancel)>;
    GuidDatabase* guids = nullptr;
    const IpRanges* ranges = nullptr;
    // Must give up soon after `cancel` is set: the program waits for it when it ends.
    ProviderLookup provider;
    // Set when the program ends: no further provider lookups are started.
    const std::atomic<bool>* cancel = nullptr;
};

// The text before the first colon of "ip:port"; empty when there is no colon.
std::string addressHost(std::string_view address);

// Merges the status reply's players into the merged table: the k-th player of a name is matched with
// the k-th row of that name (both tables list players in slot order) and gives it score and ping; new
// players are appended, rows no longer listed are removed. When fewer players of a name are listed than
// there were rows, nobody can tell which of them left: the rows kept lose their slot until the next
// rcon table. True when the rcon table should be read again (a new player, or such an uncertainty).
// Takes the server's lock.
bool mergeStatusPlayers(Server& server);
// The same on a status the caller already holds.
bool mergeStatusPlayers(ServerStatus& server);

// Merges the rcon status table into the merged table, with GUID names, countries and providers: rows
// are matched as by the status merge and take the table's slot; a row the table does not list loses its
// slot; a row whose address changed has its country and provider looked up again.
// Takes the server's lock for the merge; the slow lookups (a reverse name lookup can take seconds)
// are made before, outside it, so that the window never waits for the name service.
void mergeRconPlayers(Server& server, const PlayerLookups& lookups);

} // namespace korvix
