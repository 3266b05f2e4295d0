#pragma once

#include "core/RconPlayers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// Every printed rcon reply datagram begins with this 10-byte header.
inline constexpr std::string_view kPrintHeader = "\xFF\xFF\xFF\xFFprint\n";

// Whether an rcon reply datagram is the server turning the command away: a wrong rcon password, or
// none set on the server. The command did not run.
bool isRconRefusal(std::string_view reply);

// The server's own words when a reply datagram says an rcon command was turned down although the
// password was right: a client slot that is bad or not active, a map the server does not have, a
// command it does not know.
std::optional<std::string> commandRejection(std::string_view reply);

// The longest rcon command the games keep: the console buffer holds 1024 bytes with the terminator,
// and a longer line arrives cut.
inline constexpr std::size_t kMaxRconLine = 1023;

// Joins the datagrams of an rcon "status" reply collected in arrival order: the one that begins
// "print\nmap:" (the last such, if several) comes first, without header and "map: "; the others follow
// in arrival order without their print header. nullopt when no datagram begins the table.
std::optional<std::string> joinStatusReply(const std::vector<std::string>& datagrams);
// The column layouts of the status tables the program reads; any other is read as nothing, since its
// rows would be read as nonsense.
enum class StatusTable {
    Unknown,
    CallOfDuty, // num score ping guid name lastmsg address qport rate
    Quake3,     // num score ping name lastmsg address qport rate: Quake III 1.32, older ioquake3
    Ioq3,       // cl score ping name address rate: ioquake3 1.36 (OpenArena on Debian)
};
// The layout of a joined status text, by its headings line.
StatusTable statusTableOf(std::string_view text);
// Whether a joined status text has the Call of Duty table's columns.
bool hasCodStatusColumns(std::string_view text);
// Fills `list` from a joined status text (map line, headings, dashes, one line per client, an empty
// line or two) of any known layout, reusing its rows; an unknown layout gives no rows. Columns a
// layout lacks stay empty (GUID, qport) or 0 (lastmsg).
void parseRconStatus(std::string_view text, RconPlayers& list);
// The address the ioquake3 games show for a bot in the status table.
inline constexpr std::string_view kBotAddress = "bot";
// The most rows taken from a status table: the games' limit of clients.
inline constexpr std::size_t kMaxRconPlayers = 64;

// "dir maps/mp .bsp" (COD1, COD1UO), "dir maps/mp d3dbsp" (COD2), "dir maps bsp" (ioq3), else empty.
std::string mapListCommand(std::string_view codversion);
// Joins the two datagrams a (2000 ms receive) and b (1000 ms receive) of a directory listing so that
// the one with the "Directory of" line comes first.
std::string joinListing(std::string a, std::string_view b);
// Appends the map names (extension dropped) of a joined listing to `maps`.
void parseMapListing(std::string_view listing, std::vector<std::string>& maps);
// The value in a variable query's reply when it names `name` (letter case ignored), without the
// closing colour reset; empty otherwise.
std::string parseVarGetReply(std::string_view reply, std::string_view name);
// Appends the config file names (".cfg" kept) of a "dir / .cfg" reply; false when it is none.
bool parseCfgListing(std::string_view reply, std::vector<std::string>& list);

} // namespace korvix
