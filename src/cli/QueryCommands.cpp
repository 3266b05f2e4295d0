#include "QueryCommands.h"
#include "JsonFields.h"
#include "ServerAccess.h"

#include "core/RconQueries.h"
#include "core/RconReplies.h"
#include "core/StatusReply.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace korvix::cli {
namespace {

// One type serves every command here; only `rcon` and `get` bind words to an argument, for the
// others it stays empty.
struct QueryOptions : ServerOptions
{
    std::vector<std::string> words; // rcon command words, or the variable name
};

// Works on one datagram, not on a joined reply: the header can stand at the start of each
// datagram, so sendRcon calls this for every piece before appending it.
std::string stripPrintHeader(const std::string& datagram)
{
    // A datagram shorter than the header simply compares unequal and comes back whole; compare
    // does not throw for it.
    if (datagram.compare(0, kPrintHeader.size(), kPrintHeader) == 0)
        return datagram.substr(kPrintHeader.size());
    return datagram;
}

nlohmann::json stringArray(const std::vector<std::string>& items)
{
    // Starting from an explicit array makes an empty list print as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    // JSON text has to be UTF-8, and the library throws on other bytes when it writes them, so
    // game text is converted first.
    for (const auto& item : items)
        out.push_back(CliContext::utf8(item));
    return out;
}

// The one message per way an rcon read can fail; none for success.
void failOn(RconRead outcome, const std::string& address, std::string_view what)
{
    // Done is the one outcome that returns. Callers rely on this: whatever follows a failOn call
    // may use the data that was read.
    switch (outcome) {
    case RconRead::Done:
        return;
    case RconRead::NoAnswer:
        throw CliExit{ExitNegative, "no reply from " + address + " to " + std::string(what)};
    case RconRead::Refused:
        throw CliExit{ExitNegative, address + " refused the rcon password (wrong rcon password, or none set on the "
                                              "server)"};
    case RconRead::Unreadable:
        throw CliExit{ExitNegative, address + " answered " + std::string(what) + " with a text that is not one"};
    }
}

// One command that needs rcon rights: HOST:PORT, the common and password options, and a body that
// runs on a server object made from the address and the password.
using RconBody = std::function<void(const QueryOptions&, Server&, UdpEndpoint&, const ExchangeContext&)>;

// Returns the subcommand so that the caller can add further arguments. HOST:PORT is registered
// here first, so a positional argument added afterwards comes behind it on the command line.
CLI::App* addRconCommand(CLI::App& app, const char* name, const char* description, CliContext& context, int& exitCode,
                         const std::shared_ptr<QueryOptions>& o, Use use, RconBody body)
{
    auto* cmd = app.add_subcommand(name, description);
    cmd->add_option("HOST:PORT", o->address)->required();
    addCommonOptions(cmd, *o, use);
    addPasswordOptions(cmd, *o);
    // The callback runs during parsing, after this function has returned: it holds the options
    // through its own shared_ptr, but context and exitCode only by reference, so these two must
    // outlive the parse.
    cmd->callback([o, &context, &exitCode, body] {
        const Peer peer = parseAddress(o->address);
        // The password is settled before the body runs, so a missing or unreadable one ends the
        // command before the server is sent anything.
        auto server = makeServer(peer, rconPassword(*o, context, peer));
        UdpEndpoint endpoint;
        body(*o, *server, endpoint, exchangeContext(*o));
        // Not reached when the body throws; the exit code then comes from the CliExit.
        exitCode = ExitOk;
    });
    return cmd;
}

// The protocol the server names: "protocol" for the Call of Duty editions, "com_protocol" for the
// ioquake3 games; null when it names none, rather than a 0 no game speaks.
nlohmann::json protocolOf(const ServerVariables& variables)
{
    // The order decides: a numeric "protocol" wins even if "com_protocol" is there too. A key that
    // is missing or holds no number gives null and the loop moves on.
    for (const char* key : {"protocol", "com_protocol"}) {
        if (const auto number = json::number(serverVariable(variables, key)); !number.is_null())
            return number;
    }
    return nullptr;
}

void printStatus(const ServerState& state, const std::string& address)
{
    nlohmann::json vars = nlohmann::json::array();
    for (const auto& v : state.status.variables)
        vars.push_back({CliContext::utf8(v.key), CliContext::utf8(v.value)});
    nlohmann::json players = nlohmann::json::array();
    for (const auto& p : state.status.statusPlayers)
        players.push_back({{"name", CliContext::utf8(p.name)}, {"score", p.score}, {"ping", p.ping}});
    // Another engine of the family answers the same query; its protocol numbers are not the editions'.
    const auto edition = editionOf(state);
    const bool isCod = edition && isCallOfDuty(*edition);
    CliContext::printJson({
        {"address", address},
        {"online", true},
        {"ping", state.status.ping},
        {"protocol", protocolOf(state.status.variables)},
        {"edition", edition ? nlohmann::json(state.status.codVersion) : nlohmann::json(nullptr)},
        {"game", edition
                     ? nlohmann::json(CliContext::utf8(gameTitleOf(state.status.codVersion, state.status.variables)))
                     : nlohmann::json(nullptr)},
        {"codversion", isCod ? nlohmann::json(state.status.codVersion) : nlohmann::json(nullptr)},
        {"hostname", CliContext::utf8(state.settings.name)},
        {"mapname", CliContext::utf8(state.status.mapName)},
        {"gametype", CliContext::utf8(state.status.gametype)},
        {"maxclients", state.status.maxClients},
        {"pswrd", state.status.passwordProtected},
        {"vars", vars},
        {"players", players},
    });
}

// Sends the words as one console line and prints the whole reply. The first datagram decides the
// result: no answer or a refused password ends the command before anything is printed, while a
// rejected command is printed and then still ends with ExitNegative.
void sendRcon(const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx)
{
    std::string words;
    // Joins the words with single blanks, so the arguments say, hello, all become "say hello all";
    // the first word gets none in front. Blanks inside one quoted argument are kept.
    for (const auto& w : opts.words)
        words += (words.empty() ? "" : " ") + w;
    const std::string line = CliContext::gameText(words, "COMMAND");
    // Measured after the conversion to game text, because the limit counts the bytes that are
    // sent, not those typed.
    checkRconLine(line);
    requireAnswer(endpoint, server, opts, ctx);
    // Set only after the status query has been answered, so that the time counted is that of the
    // command alone.
    noticeLongWait(endpoint, opts, "the command");
    const ExchangeReply first = sendRconCommand(endpoint, server, 0, line, ctx);
    if (!first.answered())
        throw CliExit{ExitNegative, "no reply from " + opts.address + " to the command"};
    std::string text = stripPrintHeader(first.text);
    // A refused password is no answer to the command: say so, not success.
    if (isRconRefusal(first.text)) {
        // The reply goes into the middle of an error message here, so its closing line breaks are
        // cut off.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        throw CliExit{ExitNegative, opts.address + " refused the command: " + CliContext::utf8(text)};
    }
    // A long reply comes in several datagrams; these are the ones after the first, appended in the
    // order receiveRest returns them.
    for (const auto& more : receiveRest(endpoint, ctx.timing))
        text += stripPrintHeader(more);
    std::cout << CliContext::utf8(text);
    // The reply is printed either way; a script learns from the exit code that the command did nothing.
    if (const auto rejection = commandRejection(first.text))
        throw CliExit{ExitNegative, opts.address + " did not do it: " + CliContext::utf8(*rejection)};
}

void printPlayers(const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx)
{
    RconRead outcome = RconRead::NoAnswer;
    for (int attempt = 0; attempt < opts.attempts && outcome == RconRead::NoAnswer; ++attempt)
        outcome = readRconStatus(endpoint, server, 0, ctx);
    if (outcome == RconRead::Unreadable)
        throw CliExit{ExitNegative, opts.address + " answered with a status table of other columns than a Call of "
                                                   "Duty or ioquake3 server's; its players cannot be read"};
    failOn(outcome, opts.address, "status");
    const RconPlayers rows = server.snapshot().status.rconPlayers;
    // Every layout with a qport column (the Call of Duty one also with a GUID column) has lastmsg; the
    // ioquake3 table of "cl score ping name address rate" has neither.
    const bool timed =
        std::any_of(rows.begin(), rows.end(), [](const RconPlayer& r) { return !r.qport.empty() || !r.guid.empty(); });
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : rows)
        out.push_back({{"num", r.num},
                       {"score", r.score},
                       {"ping", r.ping},
                       {"guid", json::guid(r.guid)},
                       {"name", CliContext::utf8(r.name)},
                       {"lastmsg", timed ? nlohmann::json(r.lastmsg) : nlohmann::json(nullptr)},
                       {"address", CliContext::utf8(r.address)},
                       {"qport", json::number(r.qport)},
                       {"rate", r.rate},
                       {"bot", r.address == kBotAddress}});
    CliContext::printJson(out);
}

void printMaps(const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx)
{
    requireAnswer(endpoint, server, opts, ctx);
    requireKnownGame(server, opts.address, "its maps");
    std::vector<std::string> maps;
    failOn(readMapList(endpoint, server, 0, maps, ctx), opts.address, "the map listing");
    CliContext::printJson(stringArray(maps));
}

// Prints the bare value and a line break, so a script can take it without parsing JSON.
void printVariable(const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx)
{
    const std::string name = CliContext::gameText(opts.words.at(0), "VAR");
    // The name goes to the server as console text, where a blank starts an argument and a
    // semicolon a new command: "g_speed;quit" would be two commands. Such names end as a usage
    // error before anything is sent.
    if (name.empty() || name.find_first_of(" \t\r\n\";") != std::string::npos)
        throw CliExit{ExitUsage, "VAR must be one variable name"};
    const VariableValue read = queryVariable(endpoint, server, 0, name, ctx);
    // For a single variable an unreadable reply means that the server does not know the name,
    // which failOn's general message would not say.
    if (read.outcome == RconRead::Unreadable)
        throw CliExit{ExitNegative, opts.address + " has no variable " + opts.words.at(0)};
    failOn(read.outcome, opts.address, opts.words.at(0));
    std::cout << CliContext::utf8(read.value) << '\n';
}

// Sends its command directly, so it has to sort the reply into the RconRead outcomes itself;
// failOn then words the errors as for the other reads.
void printConfigFiles(const QueryOptions& opts, Server& server, UdpEndpoint& endpoint, const ExchangeContext& ctx)
{
    const ExchangeReply reply = sendRconCommand(endpoint, server, 0, "dir / .cfg", ctx);
    if (!reply.answered())
        failOn(RconRead::NoAnswer, opts.address, "the config listing");
    // Checked before parsing, or a refused password would be reported as an unreadable listing.
    if (isRconRefusal(reply.text))
        failOn(RconRead::Refused, opts.address, "the config listing");
    std::vector<std::string> cfgs;
    if (!parseCfgListing(reply.text, cfgs))
        failOn(RconRead::Unreadable, opts.address, "the config listing");
    CliContext::printJson(stringArray(cfgs));
}

} // namespace

void addQueryCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    {
        // Shared with the callback, because the parser writes into these options long after this
        // block has ended.
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = app.add_subcommand("status", "Query a server's status (no password needed)");
        cmd->add_option("HOST:PORT", o->address)->required();
        addCommonOptions(cmd, *o, Use::Read);
        cmd->callback([o, &exitCode] {
            const Peer peer = parseAddress(o->address);
            auto server = makeServer(peer, {});
            UdpEndpoint endpoint;
            const std::string address = peer.address();
            // A silent server is a valid result here: it is printed as JSON with "online" false
            // and no exception is thrown, yet the exit code still tells a script.
            if (!queryStatus(endpoint, *server, exchangeContext(*o), o->attempts)) {
                CliContext::printJson({{"address", address}, {"online", false}, {"ping", 999}});
                exitCode = ExitNegative;
                return;
            }
            printStatus(server->snapshot(), address);
            exitCode = ExitOk;
        });
    }
    {
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = addRconCommand(app, "rcon", "Send an rcon command and print every datagram of the reply", context,
                                   exitCode, o, Use::Send, sendRcon);
        // Takes all the remaining words, so a command of several words needs no quotes.
        cmd->add_option("COMMAND", o->words, "The command line, e.g. status or say hello")->required();
    }
    addRconCommand(app, "players", "The rcon status table as JSON", context, exitCode, std::make_shared<QueryOptions>(),
                   Use::Read, printPlayers);
    addRconCommand(app, "maps", "The server's map files as JSON", context, exitCode, std::make_shared<QueryOptions>(),
                   Use::Read, printMaps);
    {
        auto o = std::make_shared<QueryOptions>();
        auto* cmd = addRconCommand(app, "get", "One server variable's value (an empty line for an empty value)",
                                   context, exitCode, o, Use::Read, printVariable);
        // The target is a vector, which would otherwise accept several values; expected(1) holds
        // it to one, and printVariable's words.at(0) depends on that.
        cmd->add_option("VAR", o->words)->required()->expected(1);
    }
    addRconCommand(app, "cfgs", "The config files of the server's base folder as JSON", context, exitCode,
                   std::make_shared<QueryOptions>(), Use::Read, printConfigFiles);
}

} // namespace korvix::cli
