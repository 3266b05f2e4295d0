/*
 * Holds the fixed tables of game type tabs and their server variables, and builds the console
 * lines that set them. Nothing is sent or stored here: callers get read-only views of the tables
 * and finished text lines. The two tables are joined by position, as each variable row starts with
 * the index of its tab in kTabs. Since gametypeTabIndex returns the same index, it leads from a
 * game type's name to its variables.
 */
#include "GametypeSettings.h"

#include <array>

namespace korvix {
namespace {

// Texts that fit several rows are shared constants, so a new wording here changes every tab that
// uses it.
constexpr const char* kScoreLimit = "Punktelimit";
constexpr const char* kTimeLimit = "Zeitlimit in Minuten - 0 bis 1440";
// Two tabs' texts say "to": they were written so and language files may key on them.
constexpr const char* kTimeLimitTo = "Zeitlimit in Minuten - 0 to 1440";
constexpr const char* kTeamScoreLimit = "Maximale Team-Punktzahl bevor zur nächsten Map gewechselt wird";
constexpr const char* kMapTimeLimit = "Zeitlimit einer Map bis zur nächsten Map gewechselt wird";
constexpr const char* kRoundsPerMap = "Anzahl der Runden auf einer Map bis zur nächsten Map gewechselt wird";
constexpr const char* kRoundTimeLimit = "Zeitlimit einer Runde";
constexpr const char* kStartDelay = "Wartezeit bis zum Rundenstart, wenn in jedem Team mindestens eine Person ist";
constexpr const char* kEndDelay = "Wartezeit am Ende der Runde, bis die nächste Runde startet";
constexpr const char* kRespawnWave = "Zeit bis zum Wiedereinstieg - wird vom ersten abgeschossenen Spieler an gezählt";
// Used together with kKeepScore in the rows of the clearscoreeachround variables: this text
// explains the value 1, the other one the value 0.
constexpr const char* kClearScore =
    "Wenn auf 1 (Standard) werden die Punkte der Spieler nach jeder Runde zurückgesetzt";
constexpr const char* kKeepScore = "Wenn auf 0, dann werden die Punkte in die nächste Runde übernommen";

// The order matters: the first number of each row in kVariables is a position in this table.
// Inserting or moving a tab means renumbering those rows. The second text is the name
// gametypeTabIndex compares with, in lower case.
constexpr std::array<GametypeTab, 9> kTabs{{
    {"  DM  ", "dm", "TabSheet8", "SpeedButton5"},
    {"  TDM  ", "tdm", "TabSheet9", "SpeedButton6"},
    {"  SD  ", "sd", "TabSheet10", "SpeedButton7"},
    {"  CTF  ", "ctf", "TabSheet11", "SpeedButton8"},
    {"  HQ  ", "hq", "TabSheet12", "SpeedButton9"},
    {"  BEL  ", "bel", "TabSheet13", "SpeedButton10"},
    {"  BAS  ", "bas", "TabSheet14", "SpeedButton11"},
    {"  DOM  ", "dom", "TabSheet15", "SpeedButton12"},
    {"  RE  ", "re", "TabSheet16", "SpeedButton13"},
}};

// Each row starts with its tab index; 2, for example, is "sd", and its rows name scr_sd_
// variables. The rows of one tab stand together. The size must follow the number of rows: too
// small does not compile, while too large leaves empty entries at the end without a variable name.
// The text after the description is null except where a second explanation exists. The closing
// flag is read by gametypeSetLine as quoteFollowsName and is true for two of the scr_bel_ rows.
constexpr std::array<GametypeVariable, 45> kVariables{{
    {0, "scr_dm_scorelimit", "Edit2", kScoreLimit, nullptr, false},
    {0, "scr_dm_timelimit", "Edit4", kTimeLimit, nullptr, false},
    {1, "scr_tdm_scorelimit", "Edit13", kScoreLimit, nullptr, false},
    {1, "scr_tdm_timelimit", "Edit14", kTimeLimit, nullptr, false},
    {2, "scr_sd_scorelimit", "Edit23", "Team-Punktelimit pro Map", nullptr, false},
    {2, "scr_sd_timelimit", "Edit24", kTimeLimit, nullptr, false},
    {2, "scr_sd_graceperiod", "Edit25",
     "Zeit am Anfang der Runde, in der Respawnen und Waffenauswahl erlaubt ist, 0 - 60 Sek.", nullptr, false},
    {2, "scr_sd_roundlength", "Edit26", "Rundenlänge", nullptr, false},
    {2, "scr_sd_roundlimit", "Edit27", "Maximale Anzahl Rundengewinne pro Map", nullptr, false},
    {2, "scr_sd_bombtimer", "Edit5", "Zeit in Sekunden, bis die Bombe nach Aktivierung explodiert", nullptr, false},
    {3, "scr_ctf_scorelimit", "Edit33", kTeamScoreLimit, nullptr, false},
    {3, "scr_ctf_timelimit", "Edit34", kMapTimeLimit, nullptr, false},
    {3, "scr_ctf_roundlimit", "Edit35", kRoundsPerMap, nullptr, false},
    {3, "scr_ctf_roundlength", "Edit36", kRoundTimeLimit, nullptr, false},
    {3, "scr_ctf_startrounddelay", "Edit37", kStartDelay, nullptr, false},
    {3, "scr_ctf_endrounddelay", "Edit38", kEndDelay, nullptr, false},
    {3, "scr_ctf_showoncompass", "Edit40",
     "Wenn aktiviert, wird nach vorgegebener Anzahl Sekunden die Position der Flagge angezeigt", nullptr, false},
    {3, "scr_ctf_clearscoreeachround", "Edit39", kClearScore, kKeepScore, false},
    {4, "scr_hq_timelimit", "Edit43", kTimeLimitTo, nullptr, false},
    {4, "scr_hq_scorelimit", "Edit44", kScoreLimit, nullptr, false},
    {5, "scr_bel_alivepointtime", "Edit3",
     "Anzahl der Sekunden die man überleben muss, um einen Punkt als Alliierter zu bekommen", nullptr, false},
    {5, "scr_bel_scorelimit", "Edit6", kScoreLimit, nullptr, true},
    {5, "scr_bel_timelimit", "Edit7", kTimeLimitTo, nullptr, true},
    {6, "scr_bas_scorelimit", "Edit63", kTeamScoreLimit, nullptr, false},
    {6, "scr_bas_timelimit", "Edit64", kMapTimeLimit, nullptr, false},
    {6, "scr_bas_roundlimit", "Edit65", kRoundsPerMap, nullptr, false},
    {6, "scr_bas_roundlength", "Edit66", kRoundTimeLimit, nullptr, false},
    {6, "scr_bas_respawn_wave_time", "Edit67", kRespawnWave, nullptr, false},
    {6, "scr_bas_startrounddelay", "Edit68", kStartDelay, nullptr, false},
    {6, "scr_bas_endrounddelay", "Edit69", kEndDelay, nullptr, false},
    {6, "scr_bas_clearscoreeachround", "Edit70", kClearScore, kKeepScore, false},
    {7, "scr_dom_scorelimit", "Edit73", kTeamScoreLimit, nullptr, false},
    {7, "scr_dom_timelimit", "Edit74", kMapTimeLimit, nullptr, false},
    {7, "scr_dom_roundlimit", "Edit75", kRoundsPerMap, nullptr, false},
    {7, "scr_dom_roundlength", "Edit76", kRoundTimeLimit, nullptr, false},
    {7, "scr_dom_respawn_wave_time", "Edit77", kRespawnWave, nullptr, false},
    {7, "scr_dom_startrounddelay", "Edit78", kStartDelay, nullptr, false},
    {7, "scr_dom_endrounddelay", "Edit79", kEndDelay, nullptr, false},
    {7, "scr_dom_clearscoreeachround", "Edit80", kClearScore, kKeepScore, false},
    {8, "scr_re_graceperiod", "Edit83",
     "Zeit am Anfang der Runde, in der Respawnen un Waffenauswahl erlaubt ist, 0 - 60 Sekunden", nullptr, false},
    {8, "scr_re_roundlength", "Edit84", "Map-Rundenlänge in Minuten", nullptr, false},
    {8, "scr_re_roundlimit", "Edit85", "Maximale Anzahl Rundengewinne pro Map", nullptr, false},
    {8, "scr_re_scorelimit", "Edit86", kScoreLimit, nullptr, false},
    {8, "scr_re_showcarrier", "Edit87", "Zeige den Träger des Zielobjektes auf dem Kompass", nullptr, false},
    {8, "scr_re_timelimit", "Edit88", kTimeLimitTo, nullptr, false},
}};

} // namespace

// The view points into a constant with static storage, so it stays valid for the whole run and
// callers may keep it or pointers to its entries.
std::span<const GametypeTab> gametypeTabs()
{
    return kTabs;
}

std::span<const GametypeVariable> gametypeVariables()
{
    return kVariables;
}

// Compares the whole name and respects letter case: "tdm" gives 1, while "TDM" or the padded
// caption gives -1. Callers must check for -1 before using the result as an index.
int gametypeTabIndex(std::string_view gametype)
{
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (gametype == kTabs[i].gametype)
            return static_cast<int>(i);
    }
    return -1;
}

// The value goes between the quotes as it is, without range check or escaping, so an empty value
// yields an empty pair of quotes. For scr_dm_timelimit and the value 30 the result is: set
// scr_dm_timelimit "30"
std::string gametypeSetLine(const GametypeVariable& variable, std::string_view value)
{
    std::string line = "set ";
    line += variable.variable;
    // Where the flag is set, the space is left out and the opening quote directly follows the
    // variable name.
    if (!variable.quoteFollowsName)
        line += ' ';
    line += '"';
    line += value;
    line += '"';
    return line;
}

// Takes the name in capitals, as the tabs show it, and lowers it: "CTF" becomes "set g_gametype
// ctf". Spaces are copied as well, so the padding of a tab caption would end up in the line.
std::string gametypeChangeLine(std::string_view caption)
{
    std::string line = "set g_gametype ";
    // Only the letters A to Z are changed, whatever the locale: 'T' is 84, and 84 - 65 + 97 gives
    // 116, which is 't'. Digits, spaces and bytes outside ASCII pass through unchanged.
    for (const char c : caption)
        line += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return line;
}

} // namespace korvix
