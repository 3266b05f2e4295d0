#include "FindCommand.h"

#include "ServerAccess.h"

#include "core/FolderRequests.h"
#include "core/PlayerMerge.h"
#include "core/RconQueries.h"
#include "core/ServerList.h"
#include "history/LiveSearch.h"
#include "storage/FolderOwner.h"

#include <memory>
#include <thread>

namespace korvix::cli {
namespace {

struct FindOptions : ServerOptions
{
    std::string query;
};

// One server's current players: the status reply's names, and where a password is saved the rcon
// table's slots, GUIDs and addresses merged in.
history::LiveServer currentPlayers(Server& server, const ExchangeContext& exchange, int attempts)
{
    const ServerSettings settings = server.settings();
    history::LiveServer live{settings.ip + ":" + std::to_string(settings.port), settings.name, {}};
    server.update([](ServerState& s) { s.status.online = true; });
    UdpEndpoint endpoint;
    if (!queryStatus(endpoint, server, exchange, attempts))
        return live;
    mergeStatusPlayers(server);
    if (!settings.rconPassword.empty()) {
        RconRead outcome = RconRead::NoAnswer;
        for (int attempt = 0; attempt < attempts && outcome == RconRead::NoAnswer; ++attempt)
            outcome = readRconStatus(endpoint, server, 0, exchange);
        if (outcome == RconRead::Done)
            mergeRconPlayers(server, {});
    }
    const ServerState state = server.snapshot();
    // The host name the server gives now, else the one the list keeps.
    const std::string name = serverVariable(state.status.variables, "sv_hostname");
    if (!name.empty())
        live.serverName = name;
    live.players.assign(state.status.players.begin(), state.status.players.end());
    return live;
}

} // namespace

void addFindCommand(CLI::App& app, CliContext& context, int& exitCode)
{
    auto o = std::make_shared<FindOptions>();
    auto* cmd = app.add_subcommand(
        "find", "Current players on the data folder's servers who match QUERY (name fragment, GUID, address "
                "or address prefix such as 81.2. or 81.2.0.0/16)");
    cmd->add_option("QUERY", o->query)->required();
    addCommonOptions(cmd, *o, Use::Read);
    cmd->callback([o, &context, &exitCode] {
        const auto query = history::parseQuery(CliContext::gameText(o->query, "QUERY"));
        if (!query)
            throw CliExit{ExitUsage, "QUERY is empty"};
        (void)context.readingFolder();
        // The running program has every server's players of its last polls: no server is asked.
        FolderRequest request = FolderRequest::named("find");
        request.text = query->text;
        const auto asked = localchannel::ask(context.dataFolder().file(FolderLock::kSocketFile), encodeRequest(request),
                                             std::chrono::seconds(10));
        if (asked.reach == localchannel::Reach::Answered) {
            const auto answer = decodeAnswer(asked.answer);
            if (!answer)
                throw CliExit{ExitFailure, "the running Korvix2 gave an answer this program does not understand"};
            if (!answer->output.empty())
                CliContext::printJson(nlohmann::json::parse(answer->output));
            if (answer->exitCode != ExitOk && answer->exitCode != ExitNegative)
                throw CliExit{answer->exitCode, answer->message};
            exitCode = answer->exitCode;
            return;
        }
        ServerList servers;
        const auto loaded = servers.load(context.dataFolder().file("servers.cfg"));
        if (!loaded.ok())
            throw CliExit{ExitFailure, "cannot read the server list: " + loaded.error};

        // Each server in a thread of its own: a dead one costs its timeout once, not once per server.
        const ExchangeContext exchange = exchangeContext(*o);
        std::vector<history::LiveServer> live(servers.count());
        {
            std::vector<std::jthread> askers;
            askers.reserve(servers.count());
            for (std::size_t i = 0; i < servers.count(); ++i) {
                askers.emplace_back([&live, &servers, &exchange, i, attempts = o->attempts] {
                    live[i] = currentPlayers(*servers.at(i), exchange, attempts);
                });
            }
        }
        const auto matches = history::findLivePlayers(*query, live);
        CliContext::printJson(nlohmann::json::parse(history::liveMatchesJson(matches)));
        exitCode = matches.empty() ? ExitNegative : ExitOk;
    });
}

} // namespace korvix::cli
