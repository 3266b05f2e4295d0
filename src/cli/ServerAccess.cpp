#include "ServerAccess.h"

#include "core/AddServer.h"
#include "core/RconReplies.h"
#include "core/ServerList.h"
#include "core/StatusQuery.h"
#include "core/StatusReply.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace korvix::cli {

Peer parseAddress(const std::string& text)
{
    const auto colon = text.rfind(':');
    // A colon in first place means an empty host and is refused like a missing colon.
    if (colon == std::string::npos || colon == 0)
        throw CliExit{ExitUsage, "address must be HOST:PORT, got \"" + text + "\""};
    int port = 0;
    try {
        port = static_cast<int>(CliContext::decimal(std::string_view(text).substr(colon + 1), "port", 1, 65535));
    } catch (const CliExit&) {
        // Replaces the number parser's own message with one that quotes the whole address as
        // typed.
        throw CliExit{ExitUsage, "port of \"" + text + "\" must be 1 to 65535"};
    }
    std::string error;
    const auto ip = UdpEndpoint::resolve(text.substr(0, colon), &error);
    // The text was well formed and only the lookup failed, hence ExitFailure and not ExitUsage.
    if (!ip)
        throw CliExit{ExitFailure, error};
    return {*ip, port};
}

// The address in the text, checked as `status` checks one: a dotted IPv4 address and a port of 1 to 65535.
RecognisedAddress usableServerAddress(const std::string& text)
{
    const auto address = recogniseAddress(text);
    if (!address)
        throw CliExit{ExitNegative, "no IP:Port in the text"};
    in_addr parsed{};
    if (inet_pton(AF_INET, address->ip.c_str(), &parsed) != 1)
        throw CliExit{ExitUsage, address->ip + " is no IPv4 address"};
    if (address->port < 1 || address->port > 65535)
        throw CliExit{ExitUsage, "port " + std::to_string(address->port) + " is not 1 to 65535"};
    return *address;
}

// Returns every entry of servers.cfg that leads to the peer, as the same address may be saved more
// than once. An unreadable list also returns nothing; only a caller that passes error can tell the
// two apart.
std::vector<SavedServer> savedServers(const CliContext& context, const Peer& peer, std::string* error)
{
    ServerList servers;
    const auto loaded = servers.load(context.dataFolder().file("servers.cfg"));
    if (!loaded.ok()) {
        if (error)
            *error = loaded.error;
        return {};
    }
    std::vector<SavedServer> matches;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const auto& server = *servers.at(i);
        ServerSettings s = server.settings();
        // Saved hosts may be names, so they are resolved before being compared with the peer's IP.
        // The port is compared first, which spares the lookup for entries on other ports.
        if (s.port == peer.port && UdpEndpoint::resolve(s.ip).value_or("") == peer.ip)
            matches.push_back({std::move(s), !server.unreadableRconPassword().empty()});
    }
    return matches;
}

// The password never comes from a plain argument, where other users could read it in the process list.
std::string rconPassword(const ServerOptions& o, const CliContext& context, const Peer& peer)
{
    // The sources have a fixed rank: the password file, then --saved, then the environment. A file
    // given together with --saved wins.
    if (o.passwordFile)
        return CliContext::readPasswordFile(*o.passwordFile);
    // Every path through this block returns or throws, so a failed --saved never falls back to the
    // environment variable.
    if (o.saved) {
        (void)context.readingFolder(); // a mistyped --data-dir is no list without the server
        std::string error;
        const auto saved = savedServers(context, peer, &error);
        if (!error.empty())
            throw CliExit{ExitFailure, "cannot read the server list: " + error};
        // The first entry with a readable password wins; entries without one are passed over, so a
        // duplicate lacking its password does no harm.
        for (const auto& s : saved) {
            if (!s.settings.rconPassword.empty())
                return s.settings.rconPassword;
        }
        // Asked only once no entry had a usable password, to tell one that cannot be decrypted
        // from one that was never saved.
        const bool unreadable =
            std::any_of(saved.begin(), saved.end(), [](const SavedServer& s) { return s.passwordUnreadable; });
        if (unreadable)
            throw CliExit{ExitFailure, "the rcon password saved for " + peer.address() +
                                           " cannot be decrypted with this user's key (saved by another user or on "
                                           "another machine); save it again in the server's settings"};
        throw CliExit{ExitUsage, saved.empty() ? peer.address() + " is not in the server list, so --saved has no "
                                                                  "password for it"
                                               : "no rcon password is saved for " + peer.address()};
    }
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("KORVIX2_RCON_PASSWORD"); env && *env)
        return env;
    throw CliExit{ExitUsage,
                  "an rcon password is needed: give --password-file FILE or --saved, or set KORVIX2_RCON_PASSWORD"};
}

ExchangeContext exchangeContext(const ServerOptions& o)
{
    ExchangeContext context;
    // These two carry --timeout and --attempts into the exchange; values not touched here keep
    // their defaults.
    context.timing.replyTimeoutMs = o.timeoutMs;
    context.timing.maxAttempts = o.attempts;
    // A map change is waited for longer, but never less than the reply timeout the user gave.
    context.timing.mapReplyTimeoutMs = std::max(context.timing.mapReplyTimeoutMs, o.timeoutMs);
    // A poller waits for stray datagrams so they cannot pollute its next query; a one-shot process ends instead.
    context.timing.statusDrainMs = 0;
    return context;
}

// Builds a fresh object from the peer and the password alone; nothing else from the saved list
// enters it. `status` passes an empty password.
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

// Asks until the first answer, then writes the result into the server's state, so callers can use
// the return value or read the state afterwards.
bool queryStatus(UdpEndpoint& endpoint, Server& server, const ExchangeContext& context, int attempts)
{
    bool online = false;
    // At least one query is sent, even if attempts is zero or less.
    for (int attempt = 0; attempt < std::max(1, attempts) && !online; ++attempt)
        online = korvix::queryStatus(endpoint, server, 0, context);
    // Success also applies the received variables to the state; failure sets the ping to 999, the
    // same number `status` prints for a server that is offline.
    server.update([online](ServerState& s) {
        s.status.online = online;
        if (online)
            applyStatusVariables(s);
        else
            s.status.ping = 999;
    });
    return online;
}

void requireAnswer(UdpEndpoint& endpoint, Server& server, const ServerOptions& o, const ExchangeContext& context)
{
    // Takes the smaller count: a high --attempts meant for the command does not prolong the wait
    // for a dead server, while --attempts 1 asks just once.
    if (!queryStatus(endpoint, server, context, std::min(o.attempts, kReadAttempts)))
        throw CliExit{ExitNegative, o.address + " does not answer"};
}

std::optional<GameEdition> editionOf(const ServerState& state)
{
    const auto edition = editionOfCodVersion(state.status.codVersion);
    // Any reply that is no ioquake3 one is given a Call of Duty edition by its protocol; only its game
    // name tells a game of neither family.
    if (edition && isCallOfDuty(*edition) && !isCallOfDutyStatus(state.status.variables))
        return std::nullopt;
    return edition;
}

void requireKnownGame(const Server& server, const std::string& address, std::string_view what)
{
    const auto [known, game] = server.read([](const ServerState& s) {
        return std::pair(editionOf(s).has_value(), serverVariable(s.status.variables, "gamename"));
    });
    if (!known)
        throw CliExit{ExitNegative, address + " is no Call of Duty server and no ioquake3 one" +
                                        (game.empty() ? std::string() : " (game \"" + CliContext::utf8(game) + "\")") +
                                        ", so " + std::string(what) + " cannot be read from it"};
}

void refuseLacking(const Server& server, const std::string& address, std::string_view command)
{
    const auto [edition, game] = server.read([](const ServerState& s) {
        const auto e = editionOf(s);
        return std::pair(e, e == GameEdition::Ioq3 ? ioq3GameTitle(s.status.variables) : std::string());
    });
    // "an ioquake3 server (OpenArena)"; the edition is known, or nothing would be lacking.
    const std::string title(edition ? editionFacts(*edition).title : "unknown");
    const bool vowel = std::string_view("aeiouAEIOU").find(title.front()) != std::string_view::npos;
    throw CliExit{ExitNegative, address + " is " + (vowel ? "an " : "a ") + title + " server" +
                                    (game.empty() ? std::string() : " (" + CliContext::utf8(game) + ")") +
                                    ", which has no " + std::string(command) + "; nothing was sent"};
}

void requireFeature(const Server& server, const std::string& address, ServerFeature feature)
{
    const bool has = server.read([feature](const ServerState& s) { return serverHas(s.status.codVersion, feature); });
    if (!has)
        refuseLacking(server, address, featureCommand(feature));
}

void checkRconLine(std::string_view line, std::string_view what)
{
    // A line of exactly kMaxRconLine bytes still passes. Callers check before sending, which is
    // what makes "nothing was sent" true.
    if (line.size() > kMaxRconLine)
        throw CliExit{ExitUsage, std::string(what) + " is " + std::to_string(line.size()) +
                                     " bytes long; a server keeps at most " + std::to_string(kMaxRconLine) +
                                     " bytes of one rcon line and would cut it, so nothing was sent"};
}

// The five seconds count from this call, so it belongs directly before the exchange it describes.
// The hook owns copies of all it prints and does not depend on the options living on.
void noticeLongWait(UdpEndpoint& endpoint, const ServerOptions& o, std::string what)
{
    const auto start = std::chrono::steady_clock::now();
    // Held by pointer because the lambda cannot change its own captures and because copies of the
    // hook must share the one flag; the notice then appears once.
    auto told = std::make_shared<bool>(false);
    endpoint.setIdleHook(
        [start, told, what = std::move(what), address = o.address, attempts = o.attempts, timeout = o.timeoutMs] {
        if (*told || std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            return;
        *told = true;
        // Goes to standard error, which keeps the output a script reads free of it.
        std::cerr << "korvix2-cli: " << address << " has not answered " << what << " for 5 s; it is asked up to "
                  << attempts << " times, " << timeout << " ms each (see --attempts and --timeout)\n";
    });
}

// Must run before parsing, as it stores the default attempts that a given --attempts then
// overwrites. The options are bound by reference and have to live until the parse is done.
void addCommonOptions(CLI::App* cmd, ServerOptions& o, Use use)
{
    o.attempts = use == Use::Read ? kReadAttempts : kSendAttempts;
    addDecimalOption(cmd, "--timeout", o.timeoutMs, 1, 600000, "Milliseconds to wait for each reply (default 2000)");
    const std::string defaults = use == Use::Read ? std::to_string(kReadAttempts) : std::to_string(kSendAttempts);
    addDecimalOption(
        cmd, "--attempts",
        [&o](long long value) {
        o.attempts = static_cast<int>(value);
        // Tells a typed --attempts from the default even when the numbers are equal; `rotation
        // --set` raises the count only if none was typed.
        o.attemptsGiven = true;
        },
        1, 1000, "Times a query or command is sent before giving up (default " + defaults + ")");
}

// Both options may be left out or given together; rconPassword decides which source counts.
void addPasswordOptions(CLI::App* cmd, ServerOptions& o)
{
    cmd->add_option("--password-file", o.passwordFile, "Read the rcon password from the first line of FILE");
    cmd->add_flag("--saved", o.saved, "Use the password saved for this address in the data folder's servers.cfg");
}

} // namespace korvix::cli
