#include "HistoryCommands.h"

#include "JsonFields.h"
#include "ServerAccess.h"

#include "history/HistoryText.h"
#include "history/SqliteHistory.h"

#include <chrono>
#include <iostream>
#include <memory>

namespace korvix::cli {

namespace {

using namespace korvix::history;

// The store, opened read/write beside a running program (WAL lets its writer go on). Nothing to
// read without the file: a search does not leave an empty store behind.
std::unique_ptr<PlayerHistory> openStore(const CliContext& context)
{
    const auto file = context.readingFolder().file(kHistoryFileName);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw CliExit{ExitNegative, "there is no player history in " + file.parent_path().string()};
    std::string notice;
    auto store = openSqliteHistory(file, &notice);
    if (!notice.empty())
        std::cerr << "korvix2-cli: " << notice << '\n';
    if (!store)
        throw CliExit{ExitFailure, store.error()};
    return std::move(store).value();
}

std::string isoTime(Seconds time)
{
    return isoTimeUtc(time);
}

nlohmann::json profileJson(const PlayerProfile& p)
{
    nlohmann::json names = nlohmann::json::array();
    for (const auto& n : p.names) {
        names.push_back({{"name", CliContext::utf8(n.name)},
                         {"firstseen", isoTime(n.firstSeen)},
                         {"lastseen", isoTime(n.lastSeen)},
                         {"count", n.count}});
    }
    nlohmann::json addresses = nlohmann::json::array();
    for (const auto& a : p.addresses) {
        addresses.push_back(
            {{"ip", a.ip},
             {"country", a.countryCode.empty() ? nlohmann::json() : nlohmann::json(json::countryCode(a.countryCode))},
             {"provider", CliContext::utf8(a.provider)},
             {"firstseen", isoTime(a.firstSeen)},
             {"lastseen", isoTime(a.lastSeen)},
             {"count", a.count}});
    }
    nlohmann::json sessions = nlohmann::json::array();
    for (const auto& s : p.sessions) {
        sessions.push_back(
            {{"server", s.server}, {"start", isoTime(s.start)}, {"end", isoTime(s.end)}, {"open", s.open}});
    }
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& r : p.actions) {
        nlohmann::json lines = nlohmann::json::array();
        for (const auto& line : r.lines)
            lines.push_back(CliContext::utf8(line));
        actions.push_back({{"time", CliContext::utf8(r.time)},
                           {"server", CliContext::utf8(r.server)},
                           {"servername", CliContext::utf8(r.serverName)},
                           {"player", CliContext::utf8(r.player)},
                           {"guid", json::guid(r.guid)},
                           {"lines", lines}});
    }
    return {{"id", p.player.id},
            {"guid", json::guid(p.player.guid)},
            {"name", CliContext::utf8(p.player.lastName)},
            {"ip", p.player.lastIp},
            {"server", p.player.lastServer},
            {"lastseen", isoTime(p.player.lastSeen)},
            {"names", names},
            {"addresses", addresses},
            {"sessions", sessions},
            {"actions", actions}};
}

// "24h", "30m", "7d", "90s".
Seconds duration(const std::string& text)
{
    if (text.size() < 2)
        throw CliExit{ExitUsage, "--since takes a number and a unit (s, m, h, d), e.g. 24h"};
    const char unit = text.back();
    const Seconds scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    if (scale == 0)
        throw CliExit{ExitUsage, "--since takes a number and a unit (s, m, h, d), e.g. 24h"};
    return CliContext::decimal(text.substr(0, text.size() - 1), "--since", 0, 100LL * 365 * 86400 / scale) * scale;
}

} // namespace

void addHistoryCommands(CLI::App& app, CliContext& context, int& exitCode)
{
    struct Args
    {
        std::string query;
        int limit = 20;
        std::string player;
        std::string server;
        std::string since = "24h";
    };
    auto args = std::make_shared<Args>();
    auto* history = app.add_subcommand(
        "history", "The player history: the profiles of the players matching QUERY (a name fragment, a GUID, "
                   "an address or an address prefix such as 81.2. or 81.2.0.0/16), newest first");
    history->add_option("QUERY", args->query, "What to look for");
    addDecimalOption(history, "--limit", args->limit, 1, 10000, "At most this many players (default 20)");
    history->require_subcommand(0, 1);

    auto* remove = history->add_subcommand("delete", "Remove everything the history holds about one player");
    remove->add_option("PLAYER", args->player, "The player's GUID, or the id `history QUERY` shows")->required();
    remove->callback([args, &context, &exitCode] {
        auto store = openStore(context);
        const std::string text = CliContext::gameText(args->player, "PLAYER");
        std::optional<PlayerId> id;
        if (auto query = parseQuery(text); query && query->kind == Query::Kind::Guid) {
            // A GUID first: that is what an admin has at hand; else the store's own number.
            auto found = store->search(*query, 10000);
            if (!found)
                throw CliExit{ExitFailure, found.error()};
            for (const auto& p : *found) {
                if (p.guid == text)
                    id = p.id;
            }
            if (!id)
                id = CliContext::decimal(text, "PLAYER", 1, INT64_MAX);
        } else {
            throw CliExit{ExitUsage, "PLAYER must be a GUID or a player's id"};
        }
        auto done = store->deletePlayer(*id);
        if (!done)
            throw CliExit{ExitNegative, done.error()};
        exitCode = ExitOk;
    });

    auto* graph = history->add_subcommand("graph", "A server's five-minute samples, oldest first");
    graph->add_option("HOST:PORT", args->server, "The server")->required();
    graph->add_option("--since", args->since, "How far back (default 24h; s, m, h or d)");
    graph->callback([args, &context, &exitCode] {
        const Seconds since = secondsNow() - duration(args->since);
        const Peer peer = parseAddress(args->server);
        auto store = openStore(context);
        auto samples = store->samples(peer.address(), since);
        if (samples && samples->empty() && peer.address() != args->server)
            samples = store->samples(args->server, since);
        if (!samples)
            throw CliExit{ExitFailure, samples.error()};
        nlohmann::json out = nlohmann::json::array();
        for (const auto& s : *samples) {
            out.push_back({{"time", isoTime(s.time)},
                           {"players", s.players},
                           {"maxclients", s.maxClients},
                           {"ping", s.ping},
                           {"map", CliContext::utf8(s.map)},
                           {"gametype", CliContext::utf8(s.gametype)}});
        }
        CliContext::printJson(out);
        exitCode = samples->empty() ? ExitNegative : ExitOk;
    });

    history->callback([history, args, &context, &exitCode] {
        if (!history->get_subcommands().empty())
            return;
        const auto query = parseQuery(CliContext::gameText(args->query, "QUERY"));
        if (!query)
            throw CliExit{ExitUsage, "history needs a QUERY, or delete or graph"};
        auto store = openStore(context);
        auto found = store->search(*query, static_cast<std::size_t>(args->limit));
        if (!found)
            throw CliExit{ExitFailure, found.error()};
        nlohmann::json out = nlohmann::json::array();
        for (const auto& summary : *found) {
            auto profile = store->profile(summary.id);
            if (!profile)
                throw CliExit{ExitFailure, profile.error()};
            out.push_back(profileJson(*profile));
        }
        CliContext::printJson(out);
        exitCode = found->empty() ? ExitNegative : ExitOk;
    });
}

} // namespace korvix::cli
