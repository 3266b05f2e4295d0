#pragma once

#include "CliContext.h"

#include "core/Exchange.h"
#include "core/Server.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

namespace korvix::cli {

// What every command that talks to one game server takes: its address, the waits, and for rcon the
// source of the password.
struct ServerOptions
{
    std::string address;
    std::optional<std::string> passwordFile;
    bool saved = false;
    int timeoutMs = 2000;
    int attempts = 22;
};

struct Peer
{
    std::string ip;
    int port = 0;

    // "IP:PORT", as the server list and the action log hold it.
    std::string address() const { return ip + ":" + std::to_string(port); }
};

// HOST:PORT with the host resolved; a malformed address ends with exit 2, an unknown host with exit 3.
Peer parseAddress(const std::string& text);
// The rcon password from the environment, --password-file or --saved; never from a plain argument.
std::string rconPassword(const ServerOptions& options, const CliContext& context, const Peer& peer);
// The settings saved in servers.cfg for the address, in list order; nothing when the list cannot be read.
std::vector<ServerSettings> savedServers(const CliContext& context, const Peer& peer, std::string* error = nullptr);

ExchangeContext exchangeContext(const ServerOptions& options);
// A server object for the address, marked online: the exchanges only talk to servers known to be up.
std::shared_ptr<Server> makeServer(const Peer& peer, std::string password);
// One status query into the server, its variables applied; false when it did not answer.
bool queryStatus(UdpEndpoint& endpoint, Server& server, const ExchangeContext& context);

void addCommonOptions(CLI::App* cmd, ServerOptions& options);
void addPasswordOptions(CLI::App* cmd, ServerOptions& options);

} // namespace korvix::cli
