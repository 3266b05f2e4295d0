#include "QueryCommands.h"
#include "ServerAccess.h"

#include "core/RconQueries.h"
#include "core/RconReplies.h"

#include <functional>
#include <iostream>
#include <memory>

namespace korvix::cli {
namespace {

struct QueryOptions : ServerOptions
{
    std::vector<std::string> words; // rcon command words, or the variable name
};

std::string stripPrintHeader(const std::string& datagram)
{
    if (datagram.compare(0, kPrintHeader.size(), kPrintHeader) == 0)
        return datagram.substr(kPrintHeader.size());
    return datagram;
}

nlohmann::json stringArray(const std::vector<std::string>& items)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : items)
        out.push_back(CliContext::utf8(item));
    return out;
}

// One command that needs rcon rights: HOST:PORT, the common and password options, and a body that
// runs on a server object made from the address and the password.
using RconBody = std::function<void(const QueryOptions&, Server&, UdpEndpoint&, const ExchangeContext&)>;

CLI::App* addRconCommand(CLI::App& app, const char* name, const char* description, CliContext& context, int& exitCode,
                         const std::shared_ptr<QueryOptions>& o, RconBody body)
{
    auto* cmd = app.add_subcommand(name, description);
    cmd->add_option("HOST:PORT", o->address)->required();
    addCommonOptions(cmd, *o);
    addPasswordOptions(cmd, *o);
    cmd->callback([o, &context, &exitCode, body] {
        const Peer peer = parseAddress(o->address);
        auto server = makeServer(peer, rconPassword(*o, context, peer));
        UdpEndpoint endpoint;
        body(*o, *server, endpoint, exchangeContext(*o));
        exitCode = ExitOk;
    });
    return cmd;
}

} // namespace

void addQueryCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    {
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = app.add_subcommand("status", "Query a server's status (no password needed)");
        cmd->add_option("HOST:PORT", o->address)->required();
        addCommonOptions(cmd, *o);
        cmd->callback([o, &exitCode] {
            const Peer peer = parseAddress(o->address);
            auto server = makeServer(peer, {});
            UdpEndpoint endpoint;
            const std::string address = peer.address();
            if (!queryStatus(endpoint, *server, exchangeContext(*o))) {
                CliContext::printJson({{"address", address}, {"online", false}, {"ping", 999}});
                exitCode = ExitNegative;
                return;
            }
            const ServerState state = server->snapshot();
            nlohmann::json vars = nlohmann::json::array();
            for (const auto& v : state.status.variables)
                vars.push_back({CliContext::utf8(v.key), CliContext::utf8(v.value)});
            nlohmann::json players = nlohmann::json::array();
            for (const auto& p : state.status.statusPlayers)
                players.push_back({{"name", CliContext::utf8(p.name)}, {"score", p.score}, {"ping", p.ping}});
            CliContext::printJson({
                {"address", address},
                {"online", true},
                {"ping", state.status.ping},
                {"protocol", state.status.protocol},
                {"codversion", state.status.codVersion},
                {"hostname", CliContext::utf8(state.settings.name)},
                {"mapname", CliContext::utf8(state.status.mapName)},
                {"gametype", CliContext::utf8(state.status.gametype)},
                {"maxclients", state.status.maxClients},
                {"pswrd", state.status.passwordProtected},
                {"vars", vars},
                {"players", players},
            });
            exitCode = ExitOk;
        });
    }
    {
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = addRconCommand(
            app, "rcon", "Send an rcon command and print every datagram of the reply", context, exitCode, o,
            [](const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx) {
            std::string line;
            for (const auto& w : opts.words)
                line += (line.empty() ? "" : " ") + w;
            const ExchangeReply first = sendRconCommand(endpoint, server, 0, line, ctx);
            if (!first.answered())
                throw CliExit{ExitNegative, "no reply from " + opts.address};
            std::string text = stripPrintHeader(first.text);
            // A refused password is no answer to the command: say so, not success.
            if (isRconRefusal(first.text)) {
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                throw CliExit{ExitNegative, opts.address + " refused the command: " + CliContext::utf8(text)};
            }
            for (const auto& more : receiveRest(endpoint, ctx.timing))
                text += stripPrintHeader(more);
            std::cout << CliContext::utf8(text);
            });
        cmd->add_option("COMMAND", o->words, "The command line, e.g. status or say hello")->required();
    }
    addRconCommand(app, "players", "The rcon status table as JSON", context, exitCode, std::make_shared<QueryOptions>(),
                   [](const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx) {
        if (!fetchRconStatus(endpoint, server, 0, ctx))
            throw CliExit{ExitNegative, "no status table from " + opts.address + " (no answer or wrong rcon password)"};
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : server.snapshot().status.rconPlayers)
            out.push_back({{"num", r.num},
                           {"score", r.score},
                           {"ping", r.ping},
                           {"guid", CliContext::utf8(r.guid)},
                           {"name", CliContext::utf8(r.name)},
                           {"lastmsg", r.lastmsg},
                           {"address", CliContext::utf8(r.address)},
                           {"qport", CliContext::utf8(r.qport)},
                           {"rate", r.rate}});
        CliContext::printJson(out);
    });
    addRconCommand(app, "maps", "The server's map files as JSON", context, exitCode, std::make_shared<QueryOptions>(),
                   [](const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx) {
        if (!queryStatus(endpoint, server, ctx))
            throw CliExit{ExitNegative, opts.address + " does not answer"};
        std::vector<std::string> maps;
        if (!fetchMapList(endpoint, server, 0, maps, ctx))
            throw CliExit{ExitNegative, "no map listing from " + opts.address};
        CliContext::printJson(stringArray(maps));
    });
    {
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = addRconCommand(
            app, "get", "One server variable's value", context, exitCode, o,
            [](const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx) {
            const std::string value = readVariable(endpoint, server, 0, opts.words.at(0), ctx);
            if (value.empty())
                throw CliExit{ExitNegative, "no value for " + opts.words.at(0)};
            std::cout << CliContext::utf8(value) << '\n';
            });
        cmd->add_option("VAR", o->words)->required()->expected(1);
    }
    addRconCommand(app, "cfgs", "The config files of the server's base folder as JSON", context, exitCode,
                   std::make_shared<QueryOptions>(),
                   [](const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx) {
        std::vector<std::string> cfgs;
        if (!fetchConfigList(endpoint, server, 0, cfgs, ctx))
            throw CliExit{ExitNegative, "no config listing from " + opts.address};
        CliContext::printJson(stringArray(cfgs));
    });
}

} // namespace korvix::cli
