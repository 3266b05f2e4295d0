#pragma once

#include "CliContext.h"

#include "core/AddServer.h"
#include "core/Exchange.h"
#include "core/GameVersions.h"
#include "core/Server.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

namespace korvix::cli {

// Whether a command only reads from the server or makes it do something: a reading command gives up
// on a dead server within seconds, a sending one keeps asking as the window does.
enum class Use { Read, Send };

// What every command that talks to one game server takes: its address, the waits, and for rcon the
// source of the password.
struct ServerOptions
{
    std::string address;
    std::optional<std::string> passwordFile;
    bool saved = false;
    int timeoutMs = 2000;
    int attempts = 2;
    bool attemptsGiven = false; // --attempts was on the command line
};

inline constexpr int kReadAttempts = 2;
inline constexpr int kSendAttempts = 22;

struct Peer
{
    std::string ip;
    int port = 0;

    // "IP:PORT", as the server list and the action log hold it.
    std::string address() const { return ip + ":" + std::to_string(port); }
};

// HOST:PORT with the host resolved; a malformed address ends with exit 2, an unknown host with exit 3.
Peer parseAddress(const std::string& text);
// The first IP:Port in a free text, as adding a server takes it, checked as `status` checks an address:
// exit 1 when the text holds none, exit 2 for an address no server can have (999.1.1.1, port 0).
RecognisedAddress usableServerAddress(const std::string& text);
// The rcon password from --password-file, --saved or the environment; never from a plain argument.
std::string rconPassword(const ServerOptions& options, const CliContext& context, const Peer& peer);

struct SavedServer
{
    ServerSettings settings;
    bool passwordUnreadable = false; // saved, but not for this user's key
};
// The servers saved in servers.cfg for the address, in list order; nothing when the list cannot be read.
std::vector<SavedServer> savedServers(const CliContext& context, const Peer& peer, std::string* error = nullptr);

ExchangeContext exchangeContext(const ServerOptions& options);
// A server object for the address, marked online: the exchanges only talk to servers known to be up.
std::shared_ptr<Server> makeServer(const Peer& peer, std::string password);
// Status queries into the server, up to `attempts`, its variables applied; false when it did not answer.
bool queryStatus(UdpEndpoint& endpoint, Server& server, const ExchangeContext& context, int attempts = 1);
// The status query that comes before the rcon lines of a command: a dead server ends it at once
// instead of after every rcon attempt.
void requireAnswer(UdpEndpoint& endpoint, Server& server, const ServerOptions& options, const ExchangeContext& context);
// The edition of the server's last status reply; none before one came, and none for a game of neither
// the Call of Duty nor the ioquake3 family (whose reply still sets a Call of Duty edition word).
std::optional<GameEdition> editionOf(const ServerState& state);
// Ends with exit 1 unless the server's status names a game the program knows: one of the Call of Duty
// editions or an ioquake3 game.
void requireKnownGame(const Server& server, const std::string& address, std::string_view what);
// Ends with exit 1 when the server's edition lacks the command (`command` names it in the message); the
// caller has sent nothing yet but the status query.
[[noreturn]] void refuseLacking(const Server& server, const std::string& address, std::string_view command);
void requireFeature(const Server& server, const std::string& address, ServerFeature feature);

// Exit 2 for an rcon line the server would cut; nothing is sent.
void checkRconLine(std::string_view line, std::string_view what = "the command");
// Says on stderr, once, when the server has not answered `what` for 5 s, and what is still to come.
void noticeLongWait(UdpEndpoint& endpoint, const ServerOptions& options, std::string what);

void addCommonOptions(CLI::App* cmd, ServerOptions& options, Use use);
void addPasswordOptions(CLI::App* cmd, ServerOptions& options);

} // namespace korvix::cli
