#include "GameLauncher.h"

#include "launcher/JoinCommand.h"
#include "settings/ProgramSettings.h"
#include "storage/Cp1252.h"
#include "storage/PlainLog.h"
#include "storage/TextCase.h"

#include <algorithm>
#include <cctype>
#include <utility>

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

// A quote or a control character would end a text's argument on the game's command line or add
// arguments of its own (another "+exec", "+set").
bool holdsArgumentBreaker(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return c == '"' || b < 0x20 || b == 0x7F;
    });
}

// An IPv4 address or a host name: letters, digits, dots and hyphens, not starting with a hyphen.
bool isHostText(std::string_view text)
{
    return !text.empty() && text.front() != '-' && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
}

// Why the request cannot become the game's command line, or nothing. The texts are the game's.
std::optional<std::pair<JoinProblem, std::string>> refusedRequest(const JoinRequest& request)
{
    const bool name = holdsArgumentBreaker(request.name);
    if (name || holdsArgumentBreaker(request.password))
        return std::pair(JoinProblem{name ? JoinProblem::Kind::UnsafeName : JoinProblem::Kind::UnsafePassword, {}},
                         std::string(name ? "Der Name" : "Das Passwort") +
                             " enth\xE4lt ein Anf\xFChrungszeichen oder ein Steuerzeichen, das die Startparameter des "
                             "Spiels ver\xE4ndern w\xFCrde. Das Spiel wurde nicht gestartet.");
    if (!isHostText(request.ip) || request.port < 1 || request.port > 65535)
        return std::pair(JoinProblem{JoinProblem::Kind::BadAddress, {}},
                         std::string("Die Adresse muss eine IPv4-Adresse oder ein Hostname mit Port sein. Das Spiel "
                                     "wurde nicht gestartet."));
    return std::nullopt;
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
    const auto tell = [&](const JoinProblem& problem, std::string message) {
        outcome.messages.push_back(message);
        if (environment.explain)
            environment.explain(problem);
        else
            environment.tell(message);
    };
    // Nothing is started, logged or remembered for a request the command line would not carry intact.
    if (const auto refused = refusedRequest(request)) {
        tell(refused->first, refused->second);
        return outcome;
    }

    if (const auto message = missingProgramMessage(request.protocol)) {
        const std::string program = settings.exePathFor(request.protocol).value_or(std::string());
        if (isRegularFile(program)) {
            auto start = gameStart(request, settings);
            if (auto started = environment.start(*start)) {
                outcome.shownGame = startWithPassword(request, settings, kHiddenPassword);
                outcome.game = std::move(start);
            } else {
                tell(JoinProblem{JoinProblem::Kind::StartFailed, started.error()},
                     "Das Spiel konnte nicht gestartet werden: " + started.error() +
                         "\nDas Startprogramm wird in den Einstellungen festgelegt (\"Starten mit\").");
            }
        } else {
            tell(JoinProblem{JoinProblem::Kind::MissingProgram, gameTitle(request.protocol).value_or(std::string())},
                 *message);
        }
    }

    if (environment.recordOnlyStarted && !outcome.game)
        return outcome;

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
