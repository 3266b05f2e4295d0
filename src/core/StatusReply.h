#pragma once

#include "core/StatusPlayers.h"
#include "core/ServerVariables.h"

#include <string>
#include <string_view>

namespace korvix {

struct ServerState;

// The "statusResponse" datagram: FF FF FF FF "statusResponse\n", the variable line, player lines.
inline constexpr std::string_view kStatusHeader = "\xFF\xFF\xFF\xFFstatusResponse";

// Fills `list` from the variable line ("\name\value..." up to its newline). The text is the reply
// after the header and its newline.
void parseServerVariables(std::string_view text, ServerVariables& list);
// Fills `list` from the player lines (`score ping "name"` each), skipping the variable line.
void parseStatusPlayers(std::string_view text, StatusPlayers& list);
// Takes protocol, sv_hostname, g_gametype, mapname, the flags and sv_maxclients from the server's
// `serverinfo` into its runtime status and sets `codversion`. The caller holds the server's lock.
void applyStatusVariables(ServerState& server);
// "COD1", "COD1UO" or "COD2" for a protocol number; `previous` for the numbers that name none.
std::string editionFromProtocol(int protocol, std::string_view previous);
// Whether a status reply's variables are a Call of Duty server's: it names its protocol, and its game
// name, where it gives one, is one of the three editions'. Other engines of the family answer the same
// query ("baseq3", "baseoa") and must not be taken for one of them.
bool isCallOfDutyStatus(const ServerVariables& variables);

} // namespace korvix
