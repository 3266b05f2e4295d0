#pragma once

#include "launcher/JoinHistory.h"
#include "platform/ProcessStart.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvix {

struct ProgramSettings;

// The server to join and the texts of the launcher's boxes as the user left them (game encoding,
// untrimmed).
struct JoinRequest
{
    int protocol = 0;
    std::string ip;
    int port = 0;
    std::string name;
    std::string password;
};

// Why a join did not start, for a user interface that words the message in its own language.
struct JoinProblem
{
    enum class Kind {
        UnsafeName,     // a quote or control character in the player name
        UnsafePassword, // the same in the join password
        BadAddress,     // neither an IPv4 address nor a host name, or no valid port
        MissingProgram, // no game program at the path set for the protocol
        StartFailed,    // the runner or the program could not be started
    };
    Kind kind = Kind::StartFailed;
    // MissingProgram: the game and version ("Call of Duty 1.5"); StartFailed: the system's reason.
    std::string detail;
};

// What the launcher needs from its surroundings; tests replace the starter.
struct JoinEnvironment
{
    std::filesystem::path dataFolder;
    std::function<Result<void>(const ProgramStart&)> start = startDetached;
    // A message for the user, shown at the moment the step fails (the program goes on afterwards).
    std::function<void(const std::string&)> tell = [](const std::string&) {};
    // When set, told each problem instead of `tell` (the outcome's messages keep the texts).
    std::function<void(const JoinProblem&)> explain;
    std::time_t now = std::time(nullptr);
    // False where another program keeps the histories: they are then remembered but not saved here.
    bool saveHistory = true;
    // True where a join that did not start the game must leave no trace: no join command, no
    // JoinLOG.txt line, no history entry (the command line's join).
    bool recordOnlyStarted = false;
};

struct JoinOutcome
{
    // The game as it was started; nothing when it was not.
    std::optional<ProgramStart> game;
    // The same start with the password replaced, for showing it.
    std::optional<ProgramStart> shownGame;
    // Every message given to `tell`, and the files that could not be written (not shown to the user).
    std::vector<std::string> messages;
    std::vector<std::string> fileErrors;
    // The trimmed texts the boxes show afterwards.
    std::string name;
    std::string password;
};

// What stands for the password wherever a started game's arguments are shown.
inline constexpr std::string_view kHiddenPassword = "********";

// Starting the game on a server, in the launcher's order: the game (or the message that its program
// is missing; nothing for an unknown protocol), the join command, the line in JoinLOG.txt (without
// the password), and both histories. The after-join action is the caller's.
JoinOutcome joinServer(const JoinRequest& request, const ProgramSettings& settings, JoinHistory& history,
                       const JoinEnvironment& environment);

// The game's start for a request, through the settings' runner; nothing when the protocol is unknown.
std::optional<ProgramStart> gameStart(const JoinRequest& request, const ProgramSettings& settings);

// "Protocol: 118 Server: 1.2.3.4:28960 Name: NAME Params: PARAMS".
std::string joinLogEntry(const JoinRequest& request, const ProgramSettings& settings);

} // namespace korvix
