#include "JoinServerCommand.h"

#include "ServerAccess.h"

#include "core/FolderRequests.h"
#include "launcher/GameLauncher.h"
#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"
#include "settings/WineRegistry.h"
#include "storage/Cp1252.h"
#include "storage/FolderOwner.h"

#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

struct JoinOptions : ServerOptions
{
    std::optional<std::string> name;
    std::optional<std::string> joinPasswordFile;
    std::optional<int> protocol;
};

// The launcher's initial name, used until a join has stored one.
constexpr std::string_view kDefaultName = "^9Kor^1vix^42 ^3User";

ProgramSettings storedSettings(const DataFolder& folder)
{
    IniFile config;
    const auto loaded = config.load(folder.file("config.cfg"));
    if (loaded.state == IniFile::LoadState::Unreadable || loaded.state == IniFile::LoadState::Damaged)
        throw CliExit{ExitFailure, "config.cfg could not be read: " + loaded.error};
    ProgramSettings settings;
    // Read only: the window owns config.cfg and writes it at its end.
    settings.loadSettings(config, readWineRegistryDefaults(defaultWinePrefix()));
    return settings;
}

int askProtocol(const Peer& peer, const ServerOptions& options)
{
    auto server = makeServer(peer, {});
    UdpEndpoint endpoint;
    if (!queryStatus(endpoint, *server, exchangeContext(options)))
        throw CliExit{ExitNegative, peer.address() + " does not answer; give its protocol with --protocol"};
    return server->read([](const ServerState& s) { return s.status.protocol; });
}

// The names the join used, to the running program; to the files when it has ended meanwhile.
Result<void> handHistoryOver(const DataFolder& folder, const JoinOutcome& outcome)
{
    FolderRequest request;
    request.command = "join-history";
    request.name = outcome.name;
    request.secret = outcome.password;
    auto turn = reachFolderOwner(folder.dir(), encodeRequest(request));
    if (!turn)
        return Result<void>::failure(turn.error());
    if (turn->answer) {
        const auto answer = decodeAnswer(*turn->answer);
        if (!answer || answer->exitCode != ExitOk)
            return Result<void>::failure(answer ? answer->message : answer.error());
        return {};
    }
    JoinHistory history = JoinHistory::load(folder.dir());
    history.rememberPassword(request.secret);
    history.rememberName(request.name);
    return history.save(folder.dir());
}

nlohmann::json shownStart(const ProgramStart& start)
{
    nlohmann::json argv = nlohmann::json::array();
    argv.push_back(start.program);
    for (const auto& argument : start.arguments)
        argv.push_back(argument);
    return {{"argv", argv}, {"cwd", start.workingFolder.string()}};
}

} // namespace

void addJoinCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto o = std::make_shared<JoinOptions>();
    CLI::App* cmd = app.add_subcommand("join", "Start the game on a server as \"Server betreten\" does");
    cmd->add_option("address", o->address, "HOST:PORT")->required();
    cmd->add_option("--name", o->name, "Player name (default: the last one used, from names.txt)");
    cmd->add_option("--password-file", o->joinPasswordFile, "Read the join password from the first line of FILE");
    cmd->add_option("--protocol", o->protocol, "Protocol of the server (default: asked with a status query)");
    addCommonOptions(cmd, *o);
    cmd->callback([&context, &exitCode, o] {
        const Peer peer = parseAddress(o->address);
        const DataFolder folder = context.dataFolder();
        if (std::string error; !folder.ensureExists(&error))
            throw CliExit{ExitFailure, "the data folder cannot be made: " + error};
        const ProgramSettings settings = storedSettings(folder);

        JoinRequest request;
        request.protocol = o->protocol ? *o->protocol : askProtocol(peer, *o);
        request.ip = peer.ip;
        request.port = peer.port;
        if (o->joinPasswordFile)
            request.password = CliContext::readPasswordFile(*o->joinPasswordFile);
        if (!settings.exePathFor(request.protocol))
            throw CliExit{ExitNegative, "protocol " + std::to_string(request.protocol) + " is no known game version"};

        // The histories belong to the running program when there is one; else this run holds the
        // folder while it writes them.
        auto turn = reachFolderOwner(folder.dir(), encodeRequest(FolderRequest::named("ping")));
        if (!turn)
            throw CliExit{ExitFailure, turn.error() + "; the game was not started"};
        JoinHistory history = JoinHistory::load(folder.dir());
        if (o->name)
            request.name = cp1252::fromUtf8(*o->name);
        else
            request.name = history.names().empty() ? std::string(kDefaultName) : history.names().back();

        JoinEnvironment environment;
        environment.dataFolder = folder.dir();
        environment.saveHistory = turn->lock.held();
        environment.tell = [](const std::string& message) {
            std::cerr << "korvix2-cli: " << CliContext::utf8(message) << '\n';
        };
        JoinOutcome outcome = joinServer(request, settings, history, environment);
        if (!environment.saveHistory) {
            if (const auto handed = handHistoryOver(folder, outcome); !handed)
                outcome.fileErrors.push_back("the name and password histories: " + handed.error());
        }
        for (const auto& error : outcome.fileErrors)
            std::cerr << "korvix2-cli: " << error << '\n';
        if (!outcome.shownGame) {
            exitCode = ExitNegative;
            return;
        }
        // The arguments as started, but with the password hidden.
        CliContext::printJson(shownStart(*outcome.shownGame));
    });
}

} // namespace korvix::cli
