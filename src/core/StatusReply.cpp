#include "StatusReply.h"

#include "core/GameVersions.h"
#include "core/Server.h"
#include "storage/Numbers.h"
#include "storage/TextCase.h"
#include "storage/Trace.h"

#include <exception>
#include <optional>

namespace korvix {
namespace {

constexpr std::size_t kMaxText = 250;

std::string_view trimmedBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

StatusPlayer makePlayer(std::string_view score, std::string_view ping, std::string_view quotedName)
{
    StatusPlayer player;
    player.score = decimalInt(score).value_or(0);
    player.ping = decimalInt(ping).value_or(999);
    // The size check keeps size() - 2 from wrapping; the quotes go first, then the blanks, then
    // the cut to 250.
    if (quotedName.size() >= 2)
        player.name = trimmedBlanks(quotedName.substr(1, quotedName.size() - 2)).substr(0, kMaxText);
    return player;
}

} // namespace

// Alternates between name and value at each backslash, starting past the leading one: "\a\1\b\2"
// and a newline give {a, 1} and {b, 2}. A pair is stored only when a separator follows its value,
// so a last value without a newline is dropped.
void parseServerVariables(std::string_view text, ServerVariables& list)
{
    list.clear();
    if (text.size() < 2)
        return;
    std::string name;
    std::string value;
    bool readingValue = false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '\n') {
            if (!readingValue) {
                readingValue = true;
                continue;
            }
            list.push_back({name, value});
            name.clear();
            value.clear();
            readingValue = false;
            if (c == '\n')
                return;
            continue;
        }
        // Only the first 250 characters are kept, so there is no need to collect more.
        std::string& target = readingValue ? value : name;
        if (target.size() < kMaxText)
            target += c;
    }
}

// Field 0 is the score, 1 the ping, 2 the gap before the name and 3 the name. In `10 50 "Al"` the
// blanks lead to 1 and 2 and the opening quote to 3; the closing quote, just before the newline,
// stays in the name for makePlayer to strip. A line without its newline adds no player.
void parseStatusPlayers(std::string_view text, StatusPlayers& list)
{
    list.clear();
    std::size_t newlines = 0;
    int field = 0;
    std::string score;
    std::string ping;
    std::string name;
    for (std::size_t j = 0; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '\n') {
            field = 0;
            if (++newlines >= 2) {
                list.push_back(makePlayer(score, ping, name));
                score.clear();
                ping.clear();
                name.clear();
            }
            continue;
        }
        if (newlines == 0)
            continue;
        if (field < 3 && c == ' ')
            ++field;
        // Every field past the name collects nothing, so counting stops there.
        if (c == '"' && field < 4 && (j + 1 == text.size() || text[j + 1] != '\n'))
            ++field;
        if (field == 0 && c != ' ')
            score += c;
        else if (field == 1 && c != ' ')
            ping += c;
        else if (field == 3)
            name += c;
    }
}

std::string editionFromProtocol(int protocol, std::string_view previous)
{
    const auto edition = editionOfProtocol(protocol);
    // The result is a new string, so `previous` may view the very string it is assigned to.
    return std::string(edition ? editionFacts(*edition).codVersion : previous);
}

bool isCallOfDutyStatus(const ServerVariables& variables)
{
    if (!decimalInt(serverVariable(variables, "protocol")))
        return false;
    const std::string game = serverVariable(variables, "gamename");
    return game.empty() || game.starts_with("Call of Duty") || game.starts_with("CoD");
}

namespace {

struct Ioq3Game
{
    std::string_view folder; // the "gamename" a server of the game reports
    std::string_view title;
};

constexpr Ioq3Game kIoq3Games[] = {
    {"baseoa", "OpenArena"},        {"baseq3", "Quake III Arena"}, {"missionpack", "Quake III: Team Arena"},
    {"q3ut4", "Urban Terror"},      {"q3urt42", "Urban Terror"},   {"q3urt43", "Urban Terror"},
    {"smokinguns", "Smokin' Guns"}, {"wop", "World of Padman"},    {"q3rally", "Q3Rally"},
};

} // namespace

bool isIoq3Status(const ServerVariables& variables)
{
    if (isCallOfDutyStatus(variables))
        return false;
    const std::string version = asciiLower(serverVariable(variables, "version"));
    if (version.starts_with("ioq3") || version.starts_with("q3 "))
        return true;
    if (decimalInt(serverVariable(variables, "com_protocol")))
        return true;
    const std::string game = serverVariable(variables, "gamename");
    for (const auto& known : kIoq3Games) {
        if (game == known.folder)
            return true;
    }
    return false;
}

int statusProtocol(const ServerVariables& variables)
{
    if (const auto number = decimalInt(serverVariable(variables, "protocol")))
        return *number;
    return decimalInt(serverVariable(variables, "com_protocol")).value_or(0);
}

std::string editionOfStatus(const ServerVariables& variables, std::string_view previous)
{
    if (isIoq3Status(variables))
        return std::string(editionFacts(GameEdition::Ioq3).codVersion);
    return editionFromProtocol(statusProtocol(variables), previous);
}

std::string ioq3GameTitle(const ServerVariables& variables)
{
    const std::string game = serverVariable(variables, "gamename").substr(0, 40);
    for (const auto& known : kIoq3Games) {
        if (game == known.folder)
            return std::string(known.title);
    }
    return game;
}

std::string gameTitleOf(std::string_view codVersion, const ServerVariables& variables)
{
    const auto edition = editionOfCodVersion(codVersion);
    if (!edition)
        return {};
    std::string title(editionFacts(*edition).title);
    if (*edition == GameEdition::UnitedOffensive)
        title += ": United Offensive";
    if (*edition == GameEdition::Ioq3) {
        if (const std::string game = ioq3GameTitle(variables); !game.empty())
            title += " (" + game + ")";
    }
    return title;
}

void applyStatusVariables(ServerState& server)
{
    try {
        ServerStatus& st = server.status;
        const auto value = [&st](std::string_view name) { return serverVariable(st.variables, name); };
        st.protocol = statusProtocol(st.variables);
        if (std::string hostname = value("sv_hostname").substr(0, kMaxText); hostname.empty()) {
            st.proposedName.clear();
        } else if (hostname == server.settings.name) {
            st.proposedName.clear();
        } else if (server.settings.name.empty() || hostname == st.proposedName) {
            // A server without a name takes the first; a rename needs two replies in a row that agree.
            server.settings.name = std::move(hostname);
            st.proposedName.clear();
        } else {
            st.proposedName = std::move(hostname);
        }
        st.gametype = value("g_gametype").substr(0, 4);
        st.mapName = value("mapname").substr(0, kMaxText);
        st.passwordProtected = value("pswrd") == "1";
        st.killcam = value("scr_killcam") == "1";
        st.friendlyFire = value("scr_friendlyfire") == "1";
        st.punkBuster = value("sv_punkbuster") == "1";
        st.voice = value("sv_voice") == "1";
        st.antilag = value("g_antilag") == "1";
        st.maxClients = decimalInt(value("sv_maxclients")).value_or(0);
        st.codVersion = editionOfStatus(st.variables, st.codVersion);
    } catch (const std::exception& e) {
        trace::failure("getstatus GetstatusToArrays", e.what());
    }
}

} // namespace korvix
