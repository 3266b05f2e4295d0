#include "PlayerCommands.h"
#include "JsonFields.h"
#include "ServerAccess.h"

#include "core/ActionLog.h"
#include "core/CommandLines.h"
#include "core/PlayerActions.h"
#include "core/RconQueries.h"
#include "core/RconReplies.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace korvix::cli {
namespace {

using playeractions::Removal;

// One struct serves all the actions, and what a command does not offer stays empty. An empty slot
// tells addActionCommand that the action, like say, is aimed at no single player.
struct ActionOptions : ServerOptions
{
    std::string slot; // taken as text so that a bad one is our usage error, "-1" included
    std::string text; // the message
    std::optional<std::string> reason;
};

// Called both when the lines are built and when the slot is handed to runAction, so the two get
// their number by the same rule.
int slotNumber(const std::string& text)
{
    return static_cast<int>(CliContext::decimal(text, "SLOT (a player's client number)", 0, 999));
}

// Arguments arrive as UTF-8; the games take 8-bit text, one line per command.
std::string gameText(const std::string& utf8, const char* what)
{
    // An empty --reason is therefore an error, while leaving the option out means no reason.
    if (utf8.empty())
        throw CliExit{ExitUsage, std::string(what) + " must not be empty"};
    // A line break inside the text would end the command early and leave the rest to stand as a
    // line of its own.
    if (utf8.find_first_of("\r\n") != std::string::npos)
        throw CliExit{ExitUsage, std::string(what) + " must be one line"};
    return CliContext::gameText(utf8, what);
}

ActionLog actionLog(const CliContext& context)
{
    return ActionLog(context.dataFolder().file(ActionLog::kFileName));
}

// The name the server reports, else the one saved for its address, else none.
std::string serverName(const CliContext& context, const Server& server, const Peer& peer)
{
    // Call this after the status query, which brings the server's own name. An address may have
    // several saved entries; the first one with a name is used.
    std::string name = server.settings().name;
    if (!name.empty())
        return name;
    for (const auto& saved : savedServers(context, peer)) {
        if (!saved.settings.name.empty())
            return saved.settings.name;
    }
    return {};
}

// Runs when the server already has the lines, so both errors say that they were sent. Otherwise a
// user could take the action as not done and repeat it.
void recordAction(const CliContext& context, ActionRecord record)
{
    std::string error;
    if (!context.dataFolder().ensureExists(&error))
        throw CliExit{ExitFailure, "the lines were sent, but the action log cannot be written: " + error};
    const auto appended = actionLog(context).append(record);
    if (!appended)
        throw CliExit{ExitFailure, "the lines were sent, but the action log cannot be written: " + appended.error()};
}

// The player in `slot` of a fresh rcon status table, or nothing when nobody holds it.
std::optional<RconPlayer> playerInSlot(UdpEndpoint& endpoint, Server& server, int slot, const ExchangeContext& exchange,
                                       const std::string& address)
{
    switch (readRconStatus(endpoint, server, 0, exchange)) {
    case RconRead::Done:
        break;
    case RconRead::NoAnswer:
        throw CliExit{ExitNegative, "no reply from " + address + " to status; nothing was sent"};
    case RconRead::Refused:
        throw CliExit{ExitNegative, address + " refused the rcon password (wrong rcon password, or none set on the "
                                              "server); nothing was sent"};
    case RconRead::Unreadable:
        throw CliExit{ExitNegative, "the player table of " + address +
                                        " has other columns than a Call of Duty or ioquake3 server's, so its slots "
                                        "cannot be checked; nothing was sent"};
    }
    return server.read([slot](const ServerState& s) -> std::optional<RconPlayer> {
        for (const auto& p : s.status.rconPlayers) {
            if (p.num == slot)
                return p;
        }
        return std::nullopt;
    });
}

// The same player: by GUID where the server gives one, else by name (the ioquake3 games give none).
bool samePlayer(const RconPlayer& a, const RconPlayer& b)
{
    // The GUID of a decides which key is used, and "0" counts as none. A player who changes his
    // name during the pause is thus still recognised by his GUID; without one, a new name makes
    // him another player.
    const bool keyed = !a.guid.empty() && a.guid != "0";
    return keyed ? a.guid == b.guid : a.name == b.name;
}

// Sends the lines as the worker does, pausing on "sleepN", and stops at the first line the server does
// not answer or refuses. An action on a slot goes only to a player who holds it: checked before the
// first line, and again before the last one when a pause comes before it (the player may have left and
// another taken his slot meanwhile). What went out is recorded in actions.log, and on success printed.
// `needs` is what the server's edition must have for the lines (a ban), checked before anything but the
// status query is sent.
void runAction(const ActionOptions& o, const CliContext& context, const std::vector<std::string>& lines,
               std::optional<int> slot, std::optional<ServerFeature> needs)
{
    const Peer peer = parseAddress(o.address);
    const auto server = makeServer(peer, rconPassword(o, context, peer));
    UdpEndpoint endpoint;
    const ExchangeContext exchange = exchangeContext(o);
    // One status query tells a dead server at once instead of after every rcon attempt, and gives the name.
    requireAnswer(endpoint, *server, o, exchange);
    if (needs)
        requireFeature(*server, o.address, *needs);
    std::optional<RconPlayer> holder;
    if (slot) {
        holder = playerInSlot(endpoint, *server, *slot, exchange, o.address);
        if (!holder)
            throw CliExit{ExitNegative,
                          "no player in slot " + std::to_string(*slot) + " on " + o.address + "; nothing was sent"};
    }

    // The time the action began, not the end of its pause.
    const std::string started = ActionLog::localTimeNow();
    std::string failure;
    CommandLineHooks hooks;
    hooks.pause = [&endpoint, &o](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        noticeLongWait(endpoint, o, "the next line");
    };
    hooks.accept = [&failure, &o, &endpoint](std::string_view line, const ExchangeReply& reply) {
        // Only the command word: the rest of a line is no business of an error message.
        const std::string command(line.substr(0, line.find(' ')));
        if (!reply.answered())
            failure = "no reply from " + o.address + " to " + command;
        else if (isRconRefusal(reply.text))
            failure = o.address + " refused the rcon password (wrong rcon password, or none set on the server)";
        else if (const auto rejection = commandRejection(reply.text))
            failure = o.address + " did not do " + command + ": " + CliContext::utf8(*rejection);
        noticeLongWait(endpoint, o, "the next line");
        return failure.empty();
    };
    noticeLongWait(endpoint, o, "the first line");
    const bool checkAgain =
        holder && lines.size() > 1 &&
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return sleepCommandMs(l); });
    const std::vector<std::string> first(lines.begin(), checkAgain ? lines.end() - 1 : lines.end());
    std::size_t done = sendCommandLines(endpoint, *server, 0, first, exchange, hooks);
    std::string notSent;
    if (checkAgain && done == first.size() && failure.empty()) {
        std::optional<RconPlayer> now;
        try {
            now = playerInSlot(endpoint, *server, *slot, exchange, o.address);
        } catch (const CliExit& e) {
            failure = e.message;
        }
        if (failure.empty() && now && samePlayer(*holder, *now)) {
            done += sendCommandLines(endpoint, *server, 0, {lines.back()}, exchange, hooks);
        } else {
            notSent = lines.back();
            if (failure.empty())
                failure = "slot " + std::to_string(*slot) + (now ? " is now held by another player" : " is empty now") +
                          "; \"" + notSent.substr(0, notSent.find(' ')) + "\" was not sent";
        }
    }

    // The lines the server was sent; the pauses between them are this program's, not commands.
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < done; ++i) {
        if (!sleepCommandMs(lines[i]))
            sent.push_back(lines[i]);
    }
    if (!sent.empty()) {
        ActionRecord record;
        record.time = started;
        record.server = peer.address();
        record.serverName = serverName(context, *server, peer);
        if (holder) {
            record.player = holder->name;
            record.guid = holder->guid;
        }
        record.lines = sent;
        if (!notSent.empty())
            record.lines.push_back(std::string(ActionLog::kNotSentMark) + notSent);
        recordAction(context, std::move(record));
    }
    if (!failure.empty())
        throw CliExit{ExitNegative, failure};

    nlohmann::json out = nlohmann::json::array();
    for (const auto& line : sent)
        out.push_back(CliContext::utf8(line));
    CliContext::printJson({{"server", peer.address()}, {"lines", out}});
}

using LinesOf = std::function<std::vector<std::string>(const ActionOptions&)>;

CLI::App* addActionCommand(CLI::App& app, const char* name, const char* description, CliContext& context, int& exitCode,
                           const std::shared_ptr<ActionOptions>& o, LinesOf linesOf,
                           std::optional<ServerFeature> needs = std::nullopt)
{
    auto* cmd = app.add_subcommand(name, description);
    cmd->add_option("HOST:PORT", o->address)->required();
    addCommonOptions(cmd, *o, Use::Send);
    addPasswordOptions(cmd, *o);
    cmd->callback([o, &context, &exitCode, linesOf, needs] {
        // Usage errors first: nothing is asked of the server for a command line that is wrong.
        const std::vector<std::string> lines = linesOf(*o);
        for (const auto& line : lines)
            checkRconLine(line, "the line \"" + line.substr(0, line.find(' ')) + " ...\"");
        runAction(*o, context, lines, o->slot.empty() ? std::nullopt : std::optional<int>(slotNumber(o->slot)), needs);
        exitCode = ExitOk;
    });
    return cmd;
}

void addRemoval(CLI::App& app, const char* name, const char* description, Removal removal, CliContext& context,
                int& exitCode)
{
    auto o = std::make_shared<ActionOptions>();
    auto* cmd = addActionCommand(
        app, name, description, context, exitCode, o,
        [removal](const ActionOptions& opts) {
        const int slot = slotNumber(opts.slot);
        const std::string reason = opts.reason ? gameText(*opts.reason, "--reason") : std::string();
        return playeractions::removalLines(removal, slot, reason);
        },
        playeractions::removalFeature(removal));
    cmd->add_option("SLOT", o->slot, "The player's client number, as `players` lists it")->required();
    cmd->add_option("--reason", o->reason, "Tell the player this first, then wait 6 s so it can be read");
}

} // namespace

void addPlayerCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    addRemoval(app, "kick", "Kick a player (clientkick)", Removal::Kick, context, exitCode);
    addRemoval(app, "ban", "Ban a player for good (banclient; Call of Duty servers only)", Removal::Ban, context,
               exitCode);
    addRemoval(app, "tempban",
               "Ban a player for the server's temporary ban time (tempbanclient; Call of Duty servers only)",
               Removal::TempBan, context, exitCode);
    {
        auto o = std::make_shared<ActionOptions>();
        auto* cmd = addActionCommand(app, "say", "Say a message to everybody on the server", context, exitCode, o,
                                     [](const ActionOptions& opts) {
            return std::vector<std::string>{playeractions::sayLine(gameText(opts.text, "TEXT"))};
        });
        cmd->add_option("TEXT", o->text, "The message")->required();
    }
    {
        auto o = std::make_shared<ActionOptions>();
        auto* cmd = addActionCommand(app, "tell", "Tell one player a message", context, exitCode, o,
                                     [](const ActionOptions& opts) {
            const int slot = slotNumber(opts.slot);
            return std::vector<std::string>{playeractions::tellLine(slot, gameText(opts.text, "TEXT"))};
        });
        cmd->add_option("SLOT", o->slot, "The player's client number, as `players` lists it")->required();
        cmd->add_option("TEXT", o->text, "The message")->required();
    }
    {
        auto server = std::make_shared<std::optional<std::string>>();
        auto* cmd = app.add_subcommand("actions", "The player actions recorded in actions.log, oldest first");
        cmd->add_option("--server", *server, "Only the actions on HOST:PORT");
        cmd->callback([server, &context, &exitCode] {
            std::optional<std::string> only;
            if (*server)
                only = parseAddress(**server).address();
            const auto records = ActionLog(context.readingFolder().file(ActionLog::kFileName)).read();
            if (!records)
                throw CliExit{ExitFailure, "cannot read the action log: " + records.error()};
            nlohmann::json out = nlohmann::json::array();
            for (const auto& r : *records) {
                if (only && r.server != *only && r.server != **server)
                    continue;
                nlohmann::json lines = nlohmann::json::array();
                for (const auto& line : r.lines)
                    lines.push_back(CliContext::utf8(line));
                out.push_back({{"time", CliContext::utf8(r.time)},
                               {"server", CliContext::utf8(r.server)},
                               {"servername", CliContext::utf8(r.serverName)},
                               {"player", CliContext::utf8(r.player)},
                               {"guid", json::guid(r.guid)},
                               {"lines", lines}});
            }
            CliContext::printJson(out);
            exitCode = ExitOk;
        });
    }
}

} // namespace korvix::cli
