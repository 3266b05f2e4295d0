#include "ServerAccess.h"

#include "core/ServerList.h"
#include "core/StatusQuery.h"
#include "core/StatusReply.h"

#include <cstdlib>

namespace korvix::cli {

Peer parseAddress(const std::string& text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw CliExit{ExitUsage, "address must be HOST:PORT, got \"" + text + "\""};
    int port = 0;
    try {
        std::size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        if (used != text.size() - colon - 1)
            port = 0;
    } catch (const std::exception&) {
        port = 0;
    }
    if (port < 1 || port > 65535)
        throw CliExit{ExitUsage, "port of \"" + text + "\" must be 1 to 65535"};
    std::string error;
    const auto ip = UdpEndpoint::resolve(text.substr(0, colon), &error);
    if (!ip)
        throw CliExit{ExitFailure, error};
    return {*ip, port};
}

std::vector<ServerSettings> savedServers(const CliContext& context, const Peer& peer, std::string* error)
{
    ServerList servers;
    const auto loaded = servers.load(context.dataFolder().file("servers.cfg"));
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return {};
    }
    std::vector<ServerSettings> matches;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        ServerSettings s = servers.at(i)->settings();
        if (s.port == peer.port && UdpEndpoint::resolve(s.ip).value_or("") == peer.ip)
            matches.push_back(std::move(s));
    }
    return matches;
}

// The password never comes from a plain argument, where other users could read it in the process list.
std::string rconPassword(const ServerOptions& o, const CliContext& context, const Peer& peer)
{
    if (o.passwordFile)
        return CliContext::readPasswordFile(*o.passwordFile);
    if (o.saved) {
        std::string error;
        const auto saved = savedServers(context, peer, &error);
        if (!error.empty())
            throw CliExit{ExitFailure, "cannot read the server list: " + error};
        for (const auto& s : saved) {
            if (!s.rconPassword.empty())
                return s.rconPassword;
        }
        throw CliExit{ExitNegative, "no saved rcon password for " + peer.address()};
    }
    if (const char* env = std::getenv("KORVIX2_RCON_PASSWORD"); env && *env)
        return env;
    throw CliExit{ExitUsage,
                  "an rcon password is needed: set KORVIX2_RCON_PASSWORD, or give --password-file FILE or --saved"};
}

ExchangeContext exchangeContext(const ServerOptions& o)
{
    ExchangeContext context;
    context.timing.replyTimeoutMs = o.timeoutMs;
    context.timing.maxAttempts = o.attempts;
    // A poller waits for stray datagrams so they cannot pollute its next query; a one-shot process ends instead.
    context.timing.statusDrainMs = 0;
    return context;
}

std::shared_ptr<Server> makeServer(const Peer& peer, std::string password)
{
    ServerSettings settings;
    settings.ip = peer.ip;
    settings.port = peer.port;
    settings.rconPassword = std::move(password);
    auto server = std::make_shared<Server>(std::move(settings));
    // A script asks directly; no poll has seen the server yet.
    server->update([](ServerState& s) { s.status.online = true; });
    return server;
}

bool queryStatus(UdpEndpoint& endpoint, Server& server, const ExchangeContext& context)
{
    const bool online = korvix::queryStatus(endpoint, server, 0, context);
    server.update([online](ServerState& s) {
        s.status.online = online;
        if (online)
            applyStatusVariables(s);
        else
            s.status.ping = 999;
    });
    return online;
}

void addCommonOptions(CLI::App* cmd, ServerOptions& o)
{
    cmd->add_option("--timeout", o.timeoutMs, "Milliseconds to wait for each reply (default 2000)")
        ->check(CLI::Range(1, 600000));
    cmd->add_option("--attempts", o.attempts, "Attempts of an rcon exchange (default 22)")->check(CLI::Range(1, 1000));
}

void addPasswordOptions(CLI::App* cmd, ServerOptions& o)
{
    cmd->add_option("--password-file", o.passwordFile, "Read the rcon password from the first line of FILE");
    cmd->add_flag("--saved", o.saved, "Use the password saved for this address in the data folder's servers.cfg");
}

} // namespace korvix::cli
