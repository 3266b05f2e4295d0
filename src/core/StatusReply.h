#pragma once

#include "core/GameVersions.h"
#include "core/StatusPlayers.h"
#include "core/ServerVariables.h"

#include <optional>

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
// `serverinfo` into its runtime status and sets `codversion` (the edition word). The caller holds the
// server's lock.
void applyStatusVariables(ServerState& server);
// "COD1", "COD1UO" or "COD2" for a protocol number; `previous` for the numbers that name none.
std::string editionFromProtocol(int protocol, std::string_view previous);
// Whether a status reply's variables are a Call of Duty server's: it names its protocol, and its game
// name, where it gives one, is one of the three editions'. Other engines of the family answer the same
// query ("baseq3", "baseoa") and must not be taken for one of them.
bool isCallOfDutyStatus(const ServerVariables& variables);
// Whether a status reply is an ioquake3-family server's: not a Call of Duty one, and its engine
// ("version" "ioq3 ..." or "Q3 ..."), its "com_protocol" or its game folder says so.
bool isIoq3Status(const ServerVariables& variables);
// The protocol a status reply names: "protocol", or the ioquake3 engine's "com_protocol"; 0 for none.
int statusProtocol(const ServerVariables& variables);
// The edition word a status reply shows: "ioq3" for that family, else the Call of Duty edition of its
// protocol (`previous` for a number that names none; a reply without one is the first game's).
std::string editionOfStatus(const ServerVariables& variables, std::string_view previous);
// What to call the game of an ioquake3 server: "OpenArena" for "baseoa", "Quake III Arena" for
// "baseq3", ...; its game folder for one not known here, empty when it names none.
std::string ioq3GameTitle(const ServerVariables& variables);
// How the windows and the command line name a server's game: "Call of Duty 2", "ioquake3
// (OpenArena)"; empty while the edition is unknown.
std::string gameTitleOf(std::string_view codVersion, const ServerVariables& variables);

} // namespace korvix
