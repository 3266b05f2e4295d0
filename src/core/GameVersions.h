#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace korvix {

// The one place that knows the games: each edition and each version (protocol number) with what the
// program needs to name it, find its executable, list its maps and pick its variable lists.

// Ioq3 is the ioquake3 engine's family (OpenArena, Quake III Arena, Urban Terror, ...): the same
// out-of-band protocol with fewer commands, no GUIDs and a status table of its own.
enum class GameEdition { Cod1, UnitedOffensive, Cod2, Ioq3 };

struct EditionFacts
{
    GameEdition edition;
    std::string_view codVersion;    // "COD1", "COD1UO", "COD2", "ioq3": the server's edition word and the lists' prefix
    std::string_view title;         // "Call of Duty 2", as the launcher's messages name the game
    std::string_view installKey;    // the game's key under the Activision registry folder
    std::string_view executable;    // in the install folder; empty: the registry names it (MultiEXEString)
    std::string_view mapListFolder; // the rcon "dir" command listing the edition's maps
};

inline constexpr std::array<EditionFacts, 4> kEditions{{
    {GameEdition::Cod1, "COD1", "Call of Duty", "Call of Duty", "CoDMP.exe", "dir maps/mp .bsp"},
    {GameEdition::UnitedOffensive, "COD1UO", "Call of Duty", "Call of Duty United Offensive", "CoDUOMP.exe",
     "dir maps/mp .bsp"},
    {GameEdition::Cod2, "COD2", "Call of Duty 2", "Call of Duty 2", "", "dir maps/mp d3dbsp"},
    {GameEdition::Ioq3, "ioq3", "ioquake3", "", "", "dir maps bsp"},
}};

// The Call of Duty editions, for what only they have (game paths, variable lists, map pictures).
constexpr bool isCallOfDuty(GameEdition edition)
{
    return edition != GameEdition::Ioq3;
}

// What an edition's servers may lack. The commands every edition has (clientkick, say, tell, map,
// map_restart, status, dir) are not listed.
enum class ServerFeature {
    Ban,               // banclient
    TempBan,           // tempbanclient
    FastRestart,       // fast_restart: the ioquake3 games restart the map with map_restart only
    Rotation,          // sv_mapRotation and map_rotate
    GametypeVariables, // scr_<gametype>_timelimit and the others of the gametype page
    PunkBuster,        // pb_sv_* commands
    Pam,               // the PAM mod's variables
};

constexpr bool editionHas(GameEdition edition, ServerFeature feature)
{
    switch (feature) {
    case ServerFeature::Ban:
    case ServerFeature::TempBan:
    case ServerFeature::FastRestart:
    case ServerFeature::Rotation:
    case ServerFeature::GametypeVariables:
    case ServerFeature::PunkBuster:
    case ServerFeature::Pam:
        return isCallOfDuty(edition);
    }
    return false;
}

// The rcon command of a feature, as messages name what a server lacks.
constexpr std::string_view featureCommand(ServerFeature feature)
{
    switch (feature) {
    case ServerFeature::Ban:
        return "banclient";
    case ServerFeature::TempBan:
        return "tempbanclient";
    case ServerFeature::FastRestart:
        return "fast_restart";
    case ServerFeature::Rotation:
        return "map_rotate";
    case ServerFeature::GametypeVariables:
        return "scr_*";
    case ServerFeature::PunkBuster:
        return "pb_sv_*";
    case ServerFeature::Pam:
        return "PAM";
    }
    return {};
}

struct GameVersion
{
    int protocol;
    GameEdition edition;
    std::string_view label;          // "COD2(118)", the settings' table of game paths
    std::string_view version;        // "1.3", the game's patch
    std::string_view browserCaption; // "COD2 1.3"; empty when the master browser does not offer it
};

// In the order of the settings' table of game paths.
inline constexpr std::array<GameVersion, 7> kGameVersions{{
    {5, GameEdition::Cod1, "COD1(5)", "1.4", ""},
    {21, GameEdition::UnitedOffensive, "COD1:UO(21)", "1.41", ""},
    {6, GameEdition::Cod1, "COD1(6)", "1.5", "COD1 1.5"},
    {22, GameEdition::UnitedOffensive, "COD1:UO(22)", "1.51", "COD:UO 1.51"},
    {115, GameEdition::Cod2, "COD2(115)", "1.0", "COD2 1.0"},
    {117, GameEdition::Cod2, "COD2(117)", "1.2", "COD2 1.2"},
    {118, GameEdition::Cod2, "COD2(118)", "1.3", "COD2 1.3"},
}};

// The versions the master browser offers, newest first.
inline constexpr std::array<int, 5> kBrowserProtocols{118, 117, 115, 22, 6};

constexpr const EditionFacts& editionFacts(GameEdition edition)
{
    return kEditions[static_cast<std::size_t>(edition)];
}

// The row of a known protocol; null for any other number.
constexpr const GameVersion* gameVersion(int protocol)
{
    for (const auto& version : kGameVersions) {
        if (version.protocol == protocol)
            return &version;
    }
    return nullptr;
}

// The edition a status reply's protocol belongs to, also for numbers no table row names: below 10
// the first game, below 100 United Offensive, 115 and from 117 on the second game; none for the rest.
constexpr std::optional<GameEdition> editionOfProtocol(int protocol)
{
    if (protocol < 10)
        return GameEdition::Cod1;
    if (protocol < 100)
        return GameEdition::UnitedOffensive;
    if (protocol == 115 || protocol >= 117)
        return GameEdition::Cod2;
    return std::nullopt;
}

// The edition of a server's edition word ("COD1", "COD1UO", "COD2", "ioq3"); none for any other text.
constexpr std::optional<GameEdition> editionOfCodVersion(std::string_view codVersion)
{
    for (const auto& facts : kEditions) {
        if (facts.codVersion == codVersion)
            return facts.edition;
    }
    return std::nullopt;
}

// Whether a server whose edition word is `codVersion` has the feature. A server not yet known (no
// status reply so far) is given the benefit of the doubt: the commands stay as they always were.
constexpr bool serverHas(std::string_view codVersion, ServerFeature feature)
{
    const auto edition = editionOfCodVersion(codVersion);
    return !edition || editionHas(*edition, feature);
}

} // namespace korvix
