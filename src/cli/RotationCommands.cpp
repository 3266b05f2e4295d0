#include "RotationCommands.h"
#include "ServerAccess.h"

#include "core/MapRotation.h"
#include "core/RconQueries.h"
#include "core/RconReplies.h"
#include "storage/TextCase.h"
#include "storage/TextSplit.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace korvix::cli {
namespace {

struct RotationOptions : ServerOptions
{
    std::string map;
    std::optional<std::string> set; // the steps as JSON
    bool allowEmpty = false;
};

// A server that answers its status query, with the rcon password and the endpoint that reached it.
struct Reached
{
    Peer peer;
    std::shared_ptr<Server> server;
    UdpEndpoint endpoint;
    ExchangeContext exchange;
};

// One status query first, as the player actions do: a dead server ends the command at once instead of
// after every rcon attempt.
std::unique_ptr<Reached> reach(const RotationOptions& o, const CliContext& context)
{
    auto r = std::make_unique<Reached>();
    r->peer = parseAddress(o.address);
    r->server = makeServer(r->peer, rconPassword(o, context, r->peer));
    r->exchange = exchangeContext(o);
    requireAnswer(r->endpoint, *r->server, o, r->exchange);
    return r;
}

// sv_mapRotation is the Call of Duty games' own: an ioquake3 server answers "unknown command" to reading
// it and would take setting it as a new variable that nothing reads, so neither is asked of one.
std::unique_ptr<Reached> reachRotation(const RotationOptions& o, const CliContext& context)
{
    auto r = reach(o, context);
    const bool has =
        r->server->read([](const ServerState& s) { return serverHas(s.status.codVersion, ServerFeature::Rotation); });
    if (!has)
        refuseLacking(*r->server, r->peer.address(), "sv_mapRotation");
    return r;
}

// The reply to one rcon line; ends with exit 1 when none came or the password was refused.
ExchangeReply sendChecked(Reached& r, const std::string& line)
{
    const ExchangeReply reply = sendRconCommand(r.endpoint, *r.server, 0, line, r.exchange);
    // Only the command word: the rest of a line is no business of an error message.
    if (!reply.answered())
        throw CliExit{ExitNegative, "no reply from " + r.peer.address() + " to " + line.substr(0, line.find(' '))};
    if (isRconRefusal(reply.text))
        throw CliExit{ExitNegative,
                      r.peer.address() + " refused the rcon password (wrong rcon password, or none set on the server)"};
    if (const auto rejection = commandRejection(reply.text))
        throw CliExit{ExitNegative, r.peer.address() + " did not do it: " + CliContext::utf8(*rejection)};
    return reply;
}

void printSent(const Reached& r, const std::string& line)
{
    CliContext::printJson({{"server", r.peer.address()}, {"lines", nlohmann::json::array({CliContext::utf8(line)})}});
}

// Arguments arrive as UTF-8; a map name goes to the console as one word.
std::string mapName(const std::string& utf8)
{
    const std::string name = CliContext::gameText(utf8, "MAP");
    if (!isRotationWord(name))
        throw CliExit{ExitUsage, "MAP must be one word without blanks, quotes or semicolons"};
    return name;
}

void changeMap(const RotationOptions& o, const CliContext& context)
{
    const std::string line = "map " + mapName(o.map);
    checkRconLine(line, "MAP");
    auto r = reach(o, context);
    noticeLongWait(r->endpoint, o, "the map change");
    // The games' "Can't find map" for a map file they do not have ends it with exit 1; the map stays.
    sendChecked(*r, line);
    printSent(*r, line);
}

// A long rotation is printed over several datagrams; the first holds the quoted name.
std::string variableReply(Reached& r, std::string_view name)
{
    return joinLongReply(r.endpoint, sendChecked(r, std::string(name)).text, r.exchange.timing);
}

// The rotation the server holds now; exit 1 when it has no such variable.
std::vector<RotationEntry> readRotation(Reached& r)
{
    const std::string reply = variableReply(r, kRotationVariable);
    // An empty rotation is still one; only a reply that does not quote the name means there is none.
    if (!equalsNoCase(splitPiece(reply, "\"", 1), kRotationVariable))
        throw CliExit{ExitNegative, r.peer.address() + " has no sv_mapRotation"};
    return parseRotation(parseVarGetReply(reply, kRotationVariable));
}

void printRotation(const RotationOptions& o, const CliContext& context)
{
    auto r = reachRotation(o, context);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& entry : readRotation(*r))
        out.push_back({{"gametype", CliContext::utf8(entry.gametype)}, {"map", CliContext::utf8(entry.map)}});
    CliContext::printJson(out);
}

// Every map of the steps must be one the server has, as `map` and the rotation editor (which offers
// only the server's maps) demand: a misspelt map stops the server's rotation at that step.
void requireKnownMaps(Reached& r, const std::vector<RotationEntry>& entries)
{
    if (std::all_of(entries.begin(), entries.end(), [](const RotationEntry& e) { return e.map.empty(); }))
        return;
    requireKnownGame(*r.server, r.peer.address(), "its maps");
    std::vector<std::string> maps;
    switch (readMapList(r.endpoint, *r.server, 0, maps, r.exchange)) {
    case RconRead::Done:
        break;
    case RconRead::Refused:
        throw CliExit{ExitNegative,
                      r.peer.address() + " refused the rcon password (wrong rcon password, or none set on the server)"};
    case RconRead::NoAnswer:
    case RconRead::Unreadable:
        throw CliExit{ExitNegative, "no map listing from " + r.peer.address() + "; nothing was sent"};
    }
    for (const auto& entry : entries) {
        const bool known = entry.map.empty() || std::any_of(maps.begin(), maps.end(), [&entry](const std::string& m) {
                               return equalsNoCase(m, entry.map);
                           });
        if (!known)
            throw CliExit{ExitNegative, r.peer.address() + " has no map " + CliContext::utf8(entry.map) +
                                            " (see `maps`); nothing was sent"};
    }
}

void setRotation(const RotationOptions& o, const CliContext& context)
{
    const auto entries = rotationFromJson(*o.set);
    if (!entries)
        throw CliExit{ExitUsage, "--set: " + entries.error()};
    if (entries->empty() && !o.allowEmpty)
        throw CliExit{ExitUsage, "--set [] would leave the server without a rotation; add --allow-empty to mean it"};
    const std::string line = rotationSetLine(*entries);
    if (line.size() > kMaxRconLine)
        throw CliExit{ExitUsage, "the rotation of " + std::to_string(entries->size()) + " steps is " +
                                     std::to_string(line.size()) + " bytes as one line; a server keeps at most " +
                                     std::to_string(kMaxRconLine) +
                                     " and would cut the last steps, so nothing was sent: shorten it"};
    auto r = reachRotation(o, context);
    requireKnownMaps(*r, *entries);
    noticeLongWait(r->endpoint, o, "the new rotation");
    sendChecked(*r, line);
    // Only what the server holds afterwards shows that it took the whole rotation.
    const auto held = readRotation(*r);
    if (held != *entries)
        throw CliExit{ExitNegative, r->peer.address() + " holds another rotation than the one sent (" +
                                        std::to_string(held.size()) + " steps instead of " +
                                        std::to_string(entries->size()) + ")"};
    printSent(*r, line);
}

void readOrSetRotation(const RotationOptions& o, const CliContext& context)
{
    if (o.set) {
        // Setting is a command sent, asked again as the window asks; reading gives up soon.
        RotationOptions sending = o;
        if (!o.attemptsGiven)
            sending.attempts = kSendAttempts;
        setRotation(sending, context);
    } else {
        printRotation(o, context);
    }
}

CLI::App* addCommand(CLI::App& app, const char* name, const char* description, CliContext& context, int& exitCode,
                     const std::shared_ptr<RotationOptions>& o, Use use,
                     std::function<void(const RotationOptions&, const CliContext&)> body)
{
    auto* cmd = app.add_subcommand(name, description);
    cmd->add_option("HOST:PORT", o->address)->required();
    addCommonOptions(cmd, *o, use);
    addPasswordOptions(cmd, *o);
    cmd->callback([o, &context, &exitCode, body] {
        body(*o, context);
        exitCode = ExitOk;
    });
    return cmd;
}

} // namespace

void addRotationCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    {
        auto o = std::make_shared<RotationOptions>();
        auto* cmd = addCommand(app, "map", "Change the server's map at once (rcon map)", context, exitCode, o,
                               Use::Send, changeMap);
        cmd->add_option("MAP", o->map, "The map's name, as `maps` lists it")->required();
    }
    {
        auto o = std::make_shared<RotationOptions>();
        auto* cmd = addCommand(app, "rotation", "The server's sv_mapRotation as JSON, or set it with --set", context,
                               exitCode, o, Use::Read, readOrSetRotation);
        cmd->add_option("--set", o->set,
                        "Make these steps the rotation: a JSON array of {\"gametype\", \"map\"}, as `rotation` "
                        "prints it (the gametype optional; a step with a gametype only switches it)");
        cmd->add_flag("--allow-empty", o->allowEmpty, "Let --set '[]' leave the server without a rotation");
    }
}

} // namespace korvix::cli
