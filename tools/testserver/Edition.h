#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvix::testserver {

// The three games the simulation speaks as. They share the Quake 3 out-of-band protocol and differ in
// reply wording, variable names, map file types and how much text one print datagram carries.
enum class Edition { Cod1, UnitedOffensive, Cod2 };

// "cod1", "uo", "cod2": the names the program's options and output use.
std::string_view editionName(Edition edition);
std::optional<Edition> editionFromName(std::string_view name);

// 6 (CoD 1.5), 22 (UO 1.51), 118 (CoD2 1.3).
int defaultProtocol(Edition edition);
// The game's version text for a protocol number ("1.5", "1.51", "1.3"), the edition's own otherwise.
std::string_view shortVersion(Edition edition, int protocol);
std::string_view gameName(Edition edition);

// The redirect buffer of the game's rcon handler: a print datagram carries at most this minus one
// bytes of text (Quake-3 engines about 1 KB, CoD1 and UO about 16 KB).
std::size_t defaultPrintChunkSize(Edition edition);

// ".bsp" (CoD1, UO) or ".d3dbsp" (CoD2).
std::string_view mapExtension(Edition edition);
// "rconpassword" (CoD1, UO) or "rcon_password" (CoD2).
std::string_view rconPasswordVariable(Edition edition);

} // namespace korvix::testserver
