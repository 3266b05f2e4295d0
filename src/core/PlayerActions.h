#pragma once

#include "core/GameVersions.h"
#include "core/MergedPlayers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

class Server;

// The rcon lines of the player actions. The player menu, the launcher and the command line all build
// their lines here, so a server sees the same commands whichever of them the admin used.
namespace playeractions {

// What the admin's messages start with after "tell SLOT", and the whole start of a "say" line.
inline constexpr std::string_view kTellPrefix = " ^9Kor^4vix: ^1";
inline constexpr std::string_view kSayPrefix = "say ^9Kor^4vix: ^1";
// The worker's pause pseudo-command between a message and the removal, so the player can read it.
inline constexpr std::string_view kReadingPause = "sleep6000";

enum class Removal { Kick, Ban, TempBan };

// What a server's edition must have for the removal: none for a kick, which every edition has.
std::optional<ServerFeature> removalFeature(Removal removal);
// "clientkick 3", "banclient 3", "tempbanclient 3".
std::string removalCommand(Removal removal, int slot);
// Without a reason the one command; with one, the message to the player, the pause, then the command.
std::vector<std::string> removalLines(Removal removal, int slot, std::string_view reason = {});
std::string tellLine(int slot, std::string_view text);
std::string sayLine(std::string_view text);
// One kick per slot in the order given; with a reason, the announcement to all and the pause first.
std::vector<std::string> kickAllLines(const std::vector<int>& slots, std::string_view reason = {});

enum class Choice {
    HighPinger,  // highest ping above 0, never 999
    LowSkiller,  // lowest score among players whose ping is not 999
    HighSkiller, // highest score above 0, whatever the ping
};

// The position in `players` of the player the choice picks (the first of equals), or nothing. Players
// without a known slot are never picked.
std::optional<std::size_t> choosePlayer(const MergedPlayers& players, Choice choice);
// The chosen player of a server's merged table as it is now.
std::optional<MergedPlayer> choosePlayer(const Server& server, Choice choice);

} // namespace playeractions
} // namespace korvix
