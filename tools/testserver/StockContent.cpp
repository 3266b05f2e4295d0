/*
 * Supplies each edition's built-in content: map, gametype and weapon names from fixed tables, and
 * the files and variables derived from them. The map table feeds both the file list and the
 * rotation text, and that text goes into two of the config files. The gametype and weapon tables
 * drive the per-gametype limits and the scr_allow_ switches that are written into the caller's
 * variable table. The name tables are constant and no other state is kept between calls.
 */
#include "StockContent.h"

namespace korvix::testserver {
namespace {

// Order matters here: stockMapRotation takes the first six entries, so moving a map can change the
// rotation text.
const std::vector<std::string> kCod1Maps = {
    "mp_bocage", "mp_brecourt", "mp_carentan",   "mp_chateau",   "mp_dawnville", "mp_depot",
    "mp_harbor", "mp_hurtgen",  "mp_neuville",   "mp_pavlov",    "mp_powcamp",   "mp_railyard",
    "mp_rocket", "mp_ship",     "mp_stalingrad", "mp_tigertown",
};

// Complete by itself: it repeats all 16 CoD1 maps among its own, whereas the UO weapon table holds
// only additions.
const std::vector<std::string> kUoMaps = {
    "mp_arnhem",     "mp_berlin",     "mp_bocage",      "mp_brecourt",     "mp_carentan", "mp_cassino",
    "mp_chateau",    "mp_dawnville",  "mp_depot",       "mp_foy",          "mp_harbor",   "mp_hurtgen",
    "mp_italy",      "mp_kharkov",    "mp_kursk",       "mp_neuville",     "mp_pavlov",   "mp_ponyri",
    "mp_powcamp",    "mp_railyard",   "mp_rhinevalley", "mp_rocket",       "mp_ship",     "mp_sicily",
    "mp_stalingrad", "mp_tigertown",  "mp_uo_carentan", "mp_uo_dawnville", "mp_uo_depot", "mp_uo_harbor",
    "mp_uo_hurtgen", "mp_uo_powcamp", "mp_uo_stanjel",
};

const std::vector<std::string> kCod2Maps = {
    "mp_breakout", "mp_brecourt", "mp_burgundy",  "mp_carentan", "mp_dawnville",
    "mp_decoy",    "mp_downtown", "mp_farmhouse", "mp_harbor",   "mp_leningrad",
    "mp_matmata",  "mp_railyard", "mp_rhine",     "mp_toujane",  "mp_trainstation",
};

// Each name becomes part of variable names, as in scr_tdm_timelimit. A new round-based gametype
// must also be added to isRoundBased to get its round variables.
const std::vector<std::string> kCod1Gametypes = {"dm", "tdm", "sd", "re", "bel", "hq"};
const std::vector<std::string> kUoGametypes = {"dm", "tdm", "sd", "re", "bel", "hq", "ctf", "dom", "bas"};
const std::vector<std::string> kCod2Gametypes = {"dm", "tdm", "sd", "ctf", "hq"};

const std::vector<std::string> kCod1Weapons = {
    "bar",  "bren",   "enfield",      "fg42",        "kar98k", "kar98ksniper", "m1carbine", "m1garand", "mp40",
    "mp44", "nagant", "nagantsniper", "panzerfaust", "ppsh",   "springfield",  "sten",      "thompson",
};
const std::vector<std::string> kUoExtraWeapons = {
    "pistols", "satchel", "smoke",    "grenades", "flamethrower",  "artillery", "bazooka", "mg34",
    "dp28",    "mg30cal", "gewehr43", "svt40",    "panzerschreck", "mg42",      "jeeps",   "tanks",
};
const std::vector<std::string> kCod2Weapons = {
    "greasegun",     "m1carbine", "m1garand",     "springfield", "thompson", "bar",          "sten",          "enfield",
    "enfieldsniper", "bren",      "pps42",        "nagant",      "svt40",    "nagantsniper", "ppsh",          "mp40",
    "kar98k",        "g43",       "kar98ksniper", "mp44",        "shotgun",  "fraggrenades", "smokegrenades",
};

// Chooses which limits a gametype gets in defineStockVariables. The comparison is case-sensitive,
// so it expects the lower-case spelling of the tables.
bool isRoundBased(std::string_view gametype)
{
    return gametype == "sd" || gametype == "re" || gametype == "bel" || gametype == "bas";
}

} // namespace

// Returns a reference to a table that lives until the program ends, so callers may keep it. The
// tables are filled during static initialization, so initializers of globals in other source files
// must not call this. Cod2 leaves the switch for the last return, which gives every path a value.
const std::vector<std::string>& stockMaps(Edition edition)
{
    switch (edition) {
    case Edition::Cod1:
        return kCod1Maps;
    case Edition::UnitedOffensive:
        return kUoMaps;
    case Edition::Cod2:
        break;
    }
    return kCod2Maps;
}

const std::vector<std::string>& stockGametypes(Edition edition)
{
    switch (edition) {
    case Edition::Cod1:
        return kCod1Gametypes;
    case Edition::UnitedOffensive:
        return kUoGametypes;
    case Edition::Cod2:
        break;
    }
    return kCod2Gametypes;
}

// Builds the text from the first six maps, three under tdm and the rest under sd. For CoD1 it
// gives: gametype tdm map mp_bocage map mp_brecourt map mp_carentan gametype sd map mp_chateau map
// mp_dawnville map mp_depot.
std::string stockMapRotation(Edition edition)
{
    const auto& maps = stockMaps(edition);
    std::string rotation = "gametype tdm";
    // The size test keeps a table with fewer than six maps in range; with three or fewer, the sd
    // part is not added.
    for (std::size_t i = 0; i < maps.size() && i < 6; ++i) {
        if (i == 3)
            rotation += " gametype sd";
        rotation += " map " + maps[i];
    }
    return rotation;
}

// Lists two files per map, then five config files, so CoD2 with its 15 maps gives 35 entries. Only
// the config files carry text.
std::vector<GameFile> stockFiles(Edition edition)
{
    std::vector<GameFile> files;
    const std::string extension(mapExtension(edition));
    for (const auto& map : stockMaps(edition)) {
        files.push_back({"maps/mp/" + map + extension, {}});
        // The archives carry each map's arena file (CoD1, UO) or its level script (CoD2) beside it.
        files.push_back({"maps/mp/" + map + (edition == Edition::Cod2 ? ".gsc" : ".arena"), {}});
    }
    const std::string passwordVar(rconPasswordVariable(edition));
    files.push_back({"server.cfg", "// dedicated server settings\n"
                                   "set sv_maxRate \"25000\"\n"
                                   "set g_allowvote \"1\"\n"
                                   "set scr_motd \"Welcome. Play fair.\"\n"
                                   "set sv_mapRotation \"" +
                                       stockMapRotation(edition) + "\"\n"});
    files.push_back({"maprotation.cfg",
                     "set sv_mapRotation \"" + stockMapRotation(edition) + "\"\nset sv_mapRotationCurrent \"\"\n"});
    // Two commands share a line here, split by a semicolon, while sd.cfg puts each on its own
    // line.
    files.push_back({"dm.cfg", "set scr_dm_timelimit \"20\"; set scr_dm_scorelimit \"50\"\n"});
    files.push_back(
        {"sd.cfg", "set scr_sd_timelimit \"0\"\nset scr_sd_roundlimit \"20\"\nset scr_sd_roundlength \"3\"\n"});
    files.push_back({edition == Edition::UnitedOffensive ? "uoconfig_mp.cfg" : "config_mp.cfg",
                     "seta sv_hostname \"Call of Duty server\"\n"});
    return files;
}

// Writes through define, which replaces value, flags and domain, so calling this on a table in use
// puts the variables named here back to their defaults and drops their pending latched values.
// Other variables stay as they are.
void defineStockVariables(VariableTable& t, Edition edition, int protocol)
{
    const bool cod2 = edition == Edition::Cod2;
    // Domains are printed by CoD2 only; CoD1 and UO keep every variable as text.
    auto domain = [cod2](const char* text) { return cod2 ? std::string_view(text) : std::string_view(); };
    const char* anyPlayers = "Domain is any integer from 1 to 64";
    const char* boolean = "Domain is 0 or 1";

    t.define("gamename", gameName(edition), ServerInfo | ReadOnly);
    t.define("shortversion", shortVersion(edition, protocol), ServerInfo | ReadOnly);
    t.define("protocol", std::to_string(protocol), ServerInfo | ReadOnly,
             domain("Domain is any integer from 0 to 2147483647"));
    t.define("mapname", "", ServerInfo | ReadOnly);
    t.define("g_gametype", "dm", ServerInfo | Latched);
    t.define("sv_hostname", cod2 ? "CoD2Host" : "CoDHost", ServerInfo);
    t.define("sv_maxclients", "20", ServerInfo | Latched, domain(anyPlayers));
    t.define("sv_privateClients", "0", ServerInfo, domain("Domain is any integer from 0 to 64"));
    t.define("sv_maxRate", "0", ServerInfo, domain("Domain is any integer from 0 to 25000"));
    t.define("sv_minPing", "0", ServerInfo, domain("Domain is any integer from 0 to 1000"));
    t.define("sv_maxPing", "0", ServerInfo, domain("Domain is any integer from 0 to 1000"));
    t.define("sv_floodProtect", "1", ServerInfo, domain(boolean));
    t.define("sv_allowAnonymous", "0", ServerInfo, domain(boolean));
    t.define("sv_pure", "1", ServerInfo, domain(boolean));
    t.define("sv_punkbuster", "0", ServerInfo | ReadOnly, domain(boolean));
    t.define("scr_friendlyfire", "0", ServerInfo);
    t.define("scr_killcam", "1", ServerInfo);
    if (cod2) {
        t.define("g_antilag", "1", ServerInfo, domain(boolean));
        t.define("sv_voice", "0", ServerInfo, domain(boolean));
        t.define("sv_wwwDownload", "0", 0, domain(boolean));
        t.define("sv_wwwBaseURL", "");
    }

    t.define(rconPasswordVariable(edition), "");
    t.define("g_password", "");
    t.define("sv_mapRotation", "");
    t.define("sv_mapRotationCurrent", "");
    t.define("sv_timeout", "240", 0, domain("Domain is any integer from 0 to 1800"));
    t.define("sv_fps", "20", 0, domain("Domain is any integer from 10 to 1000"));
    t.define("dedicated", "2", ReadOnly, domain("Domain is any integer from 0 to 2"));
    t.define("net_port", "28960", ReadOnly, domain("Domain is any integer from 0 to 65535"));
    t.define("fs_game", "", ReadOnly);
    t.define("g_allowvote", "1", 0, domain(boolean));
    t.define("scr_motd", "");
    t.define("scr_drawfriend", "0");
    t.define("scr_teambalance", "0");
    t.define("scr_forcerespawn", "0");
    t.define("scr_spectatefree", "0");
    t.define("scr_spectateenemy", "0");

    // Round-based gametypes get a time limit of 0 and a score limit of 10; the others get 30 and
    // 300, except dm with a score limit of 50. For sd this gives timelimit 0, scorelimit 10,
    // roundlimit 0, roundlength 4 and graceperiod 15.
    for (const auto& gametype : stockGametypes(edition)) {
        const std::string prefix = "scr_" + gametype + "_";
        t.define(prefix + "timelimit", isRoundBased(gametype) ? "0" : "30");
        t.define(prefix + "scorelimit", gametype == "dm" ? "50" : (isRoundBased(gametype) ? "10" : "300"));
        if (isRoundBased(gametype)) {
            t.define(prefix + "roundlimit", "0");
            t.define(prefix + "roundlength", "4");
            t.define(prefix + "graceperiod", "15");
        }
    }
    t.define("scr_sd_bombtimer", "60");

    // A copy, because the UO additions are appended to it: 17 CoD1 weapons plus 16 give 33
    // scr_allow_ variables.
    std::vector<std::string> weapons = cod2 ? kCod2Weapons : kCod1Weapons;
    if (edition == Edition::UnitedOffensive)
        weapons.insert(weapons.end(), kUoExtraWeapons.begin(), kUoExtraWeapons.end());
    for (const auto& weapon : weapons)
        t.define("scr_allow_" + weapon, "1");
}

} // namespace korvix::testserver
