#include "GameLauncher.h"

#include "launcher/JoinCommand.h"
#include "settings/ProgramSettings.h"
#include "storage/Cp1252.h"
#include "storage/PlainLog.h"
#include "storage/TextCase.h"

namespace korvix {

namespace {

constexpr std::string_view kJoinLog = "JoinLOG.txt";

std::optional<ProgramStart> startWithPassword(const JoinRequest& request, const ProgramSettings& settings,
                                              std::string_view password)
{
    const auto program = settings.exePathFor(request.protocol);
    if (!program)
        return std::nullopt;
    // The texts are the game's 8-bit ones; a started program reads its arguments in the desktop's
    // encoding (Wine turns them back into the game's code page).
    const std::string parameters =
        cp1252::toUtf8(joinParameterText(request.ip, request.port, password, request.name, settings.startParams));
    return windowsProgramStart(settings.runner, *program, splitCommandLine(parameters));
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A Windows program or batch file goes through the runner like the game; anything else starts itself.
bool needsRunner(const std::string& path)
{
    const std::string lower = asciiLower(path);
    return lower.ends_with(".exe") || lower.ends_with(".bat") || lower.ends_with(".cmd");
}

} // namespace

std::optional<ProgramStart> gameStart(const JoinRequest& request, const ProgramSettings& settings)
{
    return startWithPassword(request, settings, request.password);
}

std::string joinLogEntry(const JoinRequest& request, const ProgramSettings& settings)
{
    return "Protocol: " + std::to_string(request.protocol) + " Server: " + request.ip + ':' +
           std::to_string(request.port) + " Name: " + request.name + " Params: " + settings.startParams;
}

JoinOutcome joinServer(const JoinRequest& request, const ProgramSettings& settings, JoinHistory& history,
                       const JoinEnvironment& environment)
{
    JoinOutcome outcome;
    const auto tell = [&](std::string message) {
        outcome.messages.push_back(message);
        environment.tell(message);
    };

    if (const auto message = missingProgramMessage(request.protocol)) {
        const std::string program = settings.exePathFor(request.protocol).value_or(std::string());
        if (isRegularFile(program)) {
            auto start = gameStart(request, settings);
            if (auto started = environment.start(*start)) {
                outcome.shownGame = startWithPassword(request, settings, kHiddenPassword);
                outcome.game = std::move(start);
            } else {
                tell("Das Spiel konnte nicht gestartet werden: " + started.error() +
                     "\nDas Startprogramm wird in den Einstellungen festgelegt (\"Starten mit\").");
            }
        } else {
            tell(*message);
        }
    }

    if (!settings.joinCommand.empty()) {
        const ProgramStart command =
            needsRunner(settings.joinCommand)
                ? windowsProgramStart(settings.runner, settings.joinCommand, {})
                : ProgramStart{settings.joinCommand, {}, std::filesystem::path(settings.joinCommand).parent_path()};
        if (auto started = environment.start(command); !started)
            outcome.fileErrors.push_back("join command: " + started.error());
    }

    if (auto logged =
            plainlog::append(environment.dataFolder / kJoinLog, joinLogEntry(request, settings), environment.now);
        !logged)
        outcome.fileErrors.push_back(logged.error());

    outcome.password = history.rememberPassword(request.password);
    outcome.name = history.rememberName(request.name);
    if (!environment.saveHistory)
        return outcome;
    if (auto saved = history.save(environment.dataFolder); !saved)
        outcome.fileErrors.push_back(saved.error());
    return outcome;
}

} // namespace korvix
