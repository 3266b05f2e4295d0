#include "history/SqliteHistory.h"

#include "history/HistoryText.h"
#include "history/SqliteWatchList.h"
#include "storage/Cp1252.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace korvix::history {

namespace {

// Inside this file a failed SQLite call throws; every public method turns it into its Result.
struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The current layout. Names keep their colour codes; `plain` is the searched form. Addresses keep
// their number for range searches. Servers are numbered so the many session and sample rows stay small.
// A reverse name is kept as its first label beside the number of the rest (the provider's domain,
// shared by all his customers); `host` alone where the name has no dot. An IPv4 address is kept as
// its number (`ip` has no type: other addresses stay texts, which sort after all numbers). Players known by GUID keep
// no name-and-address key (their key columns are empty). A session is known by its player, start
// and server: nobody starts twice on one server in the same second, and the player's sessions lie
// together for his profile without an index of their own.
constexpr const char* kSchema = R"sql(
CREATE TABLE servers(
    id INTEGER PRIMARY KEY,
    address TEXT NOT NULL UNIQUE,
    last_set INTEGER NOT NULL DEFAULT 0);
CREATE TABLE players(
    id INTEGER PRIMARY KEY,
    guid TEXT UNIQUE,
    key_name TEXT NOT NULL,
    key_ip TEXT NOT NULL,
    last_name TEXT NOT NULL,
    last_ip TEXT NOT NULL,
    last_server INTEGER REFERENCES servers(id),
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    by_name INTEGER NOT NULL DEFAULT 1);
CREATE INDEX players_key ON players(key_name, key_ip) WHERE by_name = 1;
CREATE INDEX players_last_seen ON players(last_seen);
CREATE TABLE names(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    plain TEXT NOT NULL DEFAULT '',
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, name)) WITHOUT ROWID;
CREATE INDEX names_plain ON names(plain);
CREATE TABLE providers(
    id INTEGER PRIMARY KEY,
    domain TEXT NOT NULL UNIQUE);
CREATE TABLE addresses(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ip NOT NULL,
    country TEXT NOT NULL,
    host TEXT NOT NULL,
    provider INTEGER REFERENCES providers(id),
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, ip)) WITHOUT ROWID;
CREATE INDEX addresses_ip ON addresses(ip);
CREATE TABLE sessions(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    start_time INTEGER NOT NULL,
    server INTEGER NOT NULL REFERENCES servers(id),
    end_time INTEGER NOT NULL,
    open INTEGER NOT NULL,
    PRIMARY KEY(player, start_time, server)) WITHOUT ROWID;
CREATE INDEX sessions_open ON sessions(server) WHERE open = 1;
CREATE TABLE actions(
    id INTEGER PRIMARY KEY,
    time TEXT NOT NULL,
    epoch INTEGER NOT NULL,
    server TEXT NOT NULL,
    server_name TEXT NOT NULL,
    player TEXT NOT NULL,
    guid TEXT NOT NULL,
    lines TEXT NOT NULL);
CREATE UNIQUE INDEX actions_once ON actions(time, server, player, guid, lines);
CREATE INDEX actions_guid ON actions(guid) WHERE guid <> '';
CREATE INDEX actions_player ON actions(player, server);
CREATE INDEX actions_epoch ON actions(epoch);
CREATE TABLE samples(
    server INTEGER NOT NULL REFERENCES servers(id),
    time INTEGER NOT NULL,
    players INTEGER NOT NULL,
    max_clients INTEGER NOT NULL,
    ping INTEGER NOT NULL,
    map TEXT NOT NULL,
    gametype TEXT NOT NULL,
    PRIMARY KEY(server, time)) WITHOUT ROWID;
)sql";

// From layout 1: names had no searched form, addresses no number; every player could be found by
// name and address, and the pruning had indexes of its own (it scans now, once a day: smaller files).
constexpr const char* kMigrateFrom1 = R"sql(
ALTER TABLE players ADD COLUMN by_name INTEGER NOT NULL DEFAULT 1;
UPDATE players SET by_name = 0 WHERE guid IS NOT NULL;
DROP INDEX IF EXISTS players_key;
CREATE INDEX players_key ON players(key_name, key_ip) WHERE by_name = 1;
DROP INDEX IF EXISTS names_last_seen;
DROP INDEX IF EXISTS addresses_last_seen;
DROP INDEX IF EXISTS sessions_end;
DROP INDEX IF EXISTS samples_time;
ALTER TABLE names ADD COLUMN plain TEXT NOT NULL DEFAULT '';
UPDATE names SET plain = korvix_plain(name);
CREATE INDEX names_plain ON names(plain);
ALTER TABLE addresses ADD COLUMN ipnum INTEGER;
UPDATE addresses SET ipnum = korvix_ipnum(ip);
CREATE INDEX addresses_ipnum ON addresses(ipnum);
)sql";

// From layout 2: addresses were texts beside their numbers, reverse names whole texts in every row,
// players known by GUID kept a copy of their first name and address as a key no search used, and
// sessions were numbered rows with an index by player beside them (a second copy of each).
constexpr const char* kMigrateFrom2 = R"sql(
CREATE TABLE providers(
    id INTEGER PRIMARY KEY,
    domain TEXT NOT NULL UNIQUE);
INSERT OR IGNORE INTO providers(domain) SELECT substr(provider, instr(provider, '.') + 1) FROM addresses
    WHERE instr(provider, '.') > 0;
CREATE TABLE addresses_new(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ip NOT NULL,
    country TEXT NOT NULL,
    host TEXT NOT NULL,
    provider INTEGER REFERENCES providers(id),
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, ip)) WITHOUT ROWID;
INSERT INTO addresses_new SELECT a.player, korvix_ip(a.ip), a.country,
    CASE WHEN instr(a.provider, '.') > 0 THEN substr(a.provider, 1, instr(a.provider, '.') - 1) ELSE a.provider END,
    d.id, a.first_seen, a.last_seen, a.count
    FROM addresses a LEFT JOIN providers d
    ON instr(a.provider, '.') > 0 AND d.domain = substr(a.provider, instr(a.provider, '.') + 1);
DROP TABLE addresses;
ALTER TABLE addresses_new RENAME TO addresses;
CREATE INDEX addresses_ip ON addresses(ip);
UPDATE players SET key_name = '', key_ip = '' WHERE by_name = 0;
CREATE TABLE sessions_new(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    start_time INTEGER NOT NULL,
    server INTEGER NOT NULL REFERENCES servers(id),
    end_time INTEGER NOT NULL,
    open INTEGER NOT NULL,
    PRIMARY KEY(player, start_time, server)) WITHOUT ROWID;
INSERT OR IGNORE INTO sessions_new SELECT player, start_time, server, end_time, open FROM sessions ORDER BY id;
DROP TABLE sessions;
ALTER TABLE sessions_new RENAME TO sessions;
CREATE INDEX sessions_open ON sessions(server) WHERE open = 1;
)sql";

std::string utf8(std::string_view gameText)
{
    return cp1252::toUtf8(gameText);
}

std::string gameText(const unsigned char* utf8Text)
{
    return utf8Text ? cp1252::fromUtf8(reinterpret_cast<const char*>(utf8Text)) : std::string();
}

void sqlPlain(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = sqlite3_value_text(argv[0]);
    const std::string plain = utf8(plainName(gameText(text)));
    sqlite3_result_text(context, plain.c_str(), static_cast<int>(plain.size()), SQLITE_TRANSIENT);
}

void sqlIpNumber(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = sqlite3_value_text(argv[0]);
    auto ip = text ? parseIpv4(reinterpret_cast<const char*>(text)) : std::nullopt;
    if (ip)
        sqlite3_result_int64(context, *ip);
    else
        sqlite3_result_null(context);
}

std::string dottedIp(std::int64_t number)
{
    const auto n = static_cast<std::uint32_t>(number);
    return std::to_string(n >> 24) + '.' + std::to_string((n >> 16) & 255) + '.' + std::to_string((n >> 8) & 255) +
           '.' + std::to_string(n & 255);
}

// The number an address is kept as, where it gives its text back exactly (no leading zeros lost).
std::optional<std::int64_t> ipNumber(const std::string& ip)
{
    auto number = parseIpv4(ip);
    if (!number || dottedIp(*number) != ip)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// An address as it is kept: korvix_ip(text) and back, korvix_ip_text(kept).
void sqlIpKept(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = sqlite3_value_text(argv[0]);
    const std::string ip = text ? reinterpret_cast<const char*>(text) : "";
    if (auto number = ipNumber(ip))
        sqlite3_result_int64(context, *number);
    else
        sqlite3_result_text(context, ip.c_str(), static_cast<int>(ip.size()), SQLITE_TRANSIENT);
}

void sqlIpText(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const std::string ip = dottedIp(sqlite3_value_int64(argv[0]));
        sqlite3_result_text(context, ip.c_str(), static_cast<int>(ip.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_value(context, argv[0]);
    }
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return *this;
    }
    Statement& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull(int index)
    {
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }
    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const std::string error = sqlite3_errmsg(m_db);
        sqlite3_reset(m_stmt);
        throw DbError(error);
    }
    void run()
    {
        while (step()) { }
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string text(int column) const { return gameText(sqlite3_column_text(m_stmt, column)); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw DbError(sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw DbError(error);
    }
}

// The first free NAME.damaged, NAME.damaged.1, ...
std::optional<fs::path> damagedName(const fs::path& file)
{
    const std::string base = file.string() + ".damaged";
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate = n == 0 ? fs::path(base) : fs::path(base + "." + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec)
            return candidate;
    }
    return std::nullopt;
}

struct Connection
{
    sqlite3* db = nullptr;
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

enum class OpenState { Good, Damaged };

// Opens the file and says whether it holds a sound database. Errors that are not about the file's
// contents (no permission, no space) throw.
OpenState openAndCheck(const fs::path& file, Connection& c)
{
    const int rc = sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string error = c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
        if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
            return OpenState::Damaged;
        throw DbError(error);
    }
    sqlite3_extended_result_codes(c.db, 0);
    sqlite3_busy_timeout(c.db, 5000);
    sqlite3_stmt* stmt = nullptr;
    int prc = sqlite3_prepare_v2(c.db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (prc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        if (prc == SQLITE_NOTADB || prc == SQLITE_CORRUPT)
            return OpenState::Damaged;
        throw DbError(sqlite3_errmsg(c.db));
    }
    const int src = sqlite3_step(stmt);
    std::string verdict;
    if (src == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (src == SQLITE_NOTADB || src == SQLITE_CORRUPT || (src == SQLITE_ROW && verdict != "ok"))
        return OpenState::Damaged;
    if (src != SQLITE_ROW)
        throw DbError(sqlite3_errmsg(c.db));
    return OpenState::Good;
}

class SqliteHistory final : public PlayerHistory
{
public:
    explicit SqliteHistory(sqlite3* db) : m_db(db), m_watch(makeSqliteWatchList(db)) { }
    ~SqliteHistory() override
    {
        // The sightings not yet written give the open sessions their true ends, in case this was the
        // last poll these players are seen in.
        (void)guarded([&] {
            for (const auto& [address, server] : m_servers) {
                for (const auto& [player, open] : server.open) {
                    if (open.lastSeen > open.written)
                        bindSession(statement(kSetSessionEnd).reset().bind(1, open.lastSeen), open.session).run();
                }
            }
        });
        m_literals.clear();
        m_statements.clear();
        m_watch.reset();
        sqlite3_close_v2(m_db);
    }

    Result<void> recordPlayers(const std::vector<ServerPlayers>& batch) override
    {
        return guarded([&] {
            for (const auto& set : batch)
                recordSet(set);
        });
    }

    Result<void> recordSamples(const std::vector<ServerSample>& samples) override
    {
        return guarded([&] {
            auto& insert = statement("INSERT OR REPLACE INTO samples(server, time, players, max_clients, ping, map, "
                                     "gametype) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            for (const auto& s : samples) {
                insert.reset()
                    .bind(1, serverId(s.server))
                    .bind(2, s.time)
                    .bind(3, s.players)
                    .bind(4, s.maxClients)
                    .bind(5, s.ping)
                    .bind(6, utf8(s.map))
                    .bind(7, utf8(s.gametype))
                    .run();
            }
        });
    }

    Result<void> recordActions(const std::vector<ActionRecord>& actions) override
    {
        return guarded([&] {
            auto& insert = statement("INSERT OR IGNORE INTO actions(time, epoch, server, server_name, player, guid, "
                                     "lines) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            for (const auto& a : actions) {
                std::string lines;
                for (const auto& line : a.lines) {
                    if (!lines.empty())
                        lines += '\n';
                    lines += line;
                }
                insert.reset()
                    .bind(1, a.time)
                    .bind(2, parseIsoTime(a.time).value_or(0))
                    .bind(3, a.server)
                    .bind(4, utf8(a.serverName))
                    .bind(5, utf8(a.player))
                    .bind(6, a.guid)
                    .bind(7, utf8(lines))
                    .run();
            }
        });
    }

    Result<std::int64_t> prune(Seconds before, std::int64_t maxRows) override
    {
        std::int64_t removed = 0;
        auto done = guarded([&] {
            // Oldest kinds of rows first; a player goes last, once nothing of his is left to keep.
            static constexpr const char* kSteps[] = {
                "DELETE FROM sessions WHERE (player, start_time, server) IN (SELECT player, start_time, server FROM "
                "sessions WHERE end_time < ?1 AND open = 0 LIMIT ?2)",
                "DELETE FROM names WHERE (player, name) IN (SELECT player, name FROM names WHERE last_seen < ?1 "
                "LIMIT ?2)",
                "DELETE FROM addresses WHERE (player, ip) IN (SELECT player, ip FROM addresses WHERE last_seen < ?1 "
                "LIMIT ?2)",
                "DELETE FROM actions WHERE id IN (SELECT id FROM actions WHERE epoch < ?1 LIMIT ?2)",
                // Server by server, each from its oldest sample: only the old ones are read.
                "DELETE FROM samples WHERE (server, time) IN (SELECT s.server, s.time FROM servers v CROSS JOIN "
                "samples s ON s.server = v.id WHERE s.time < ?1 LIMIT ?2)",
                "DELETE FROM players WHERE id IN (SELECT id FROM players p WHERE last_seen < ?1 AND NOT EXISTS "
                "(SELECT 1 FROM sessions s WHERE s.player = p.id AND s.open = 1) LIMIT ?2)",
            };
            for (const char* sql : kSteps) {
                if (removed >= maxRows)
                    break;
                statement(sql).reset().bind(1, before).bind(2, maxRows - removed).run();
                removed += sqlite3_changes(m_db);
            }
            if (removed < maxRows)
                removed += watchStep(pruneWatchAlerts(m_db, before, maxRows - removed));
        });
        if (!done)
            return Result<std::int64_t>::failure(done.error());
        forgetCaches();
        return removed;
    }

    Result<void> deletePlayer(PlayerId id) override
    {
        bool found = false;
        auto done = guarded([&] {
            auto& player = statement("SELECT guid FROM players WHERE id = ?1");
            if (!player.reset().bind(1, id).step())
                return;
            found = true;
            const std::string guid = player.isNull(0) ? std::string() : player.text(0);
            player.reset();
            watchStep(deleteWatchAlertsOf(m_db, guid, id));
            statement("DELETE FROM actions WHERE id IN (SELECT id FROM actions WHERE " + std::string(kActionMatch) +
                      ")")
                .reset()
                .bind(1, guid)
                .bind(2, id)
                .run();
            statement("DELETE FROM players WHERE id = ?1").reset().bind(1, id).run();
        });
        if (!done)
            return done;
        forgetCaches();
        if (!found)
            return Result<void>::failure("no player " + std::to_string(id) + " in the history");
        return {};
    }

    WatchList* watchList() override { return m_watch.get(); }

    Result<std::vector<PlayerSummary>> search(const Query& query, std::size_t limit) override
    {
        std::vector<PlayerSummary> found;
        auto done = guarded(
            [&] {
            const auto wanted = static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX));
            if (wanted == 0)
                return;
            switch (query.kind) {
            case Query::Kind::Name:
            case Query::Kind::Guid: {
                const std::string plain = utf8(plainName(query.text));
                const bool guid = query.kind == Query::Kind::Guid;
                if (plain.empty() && !guid)
                    return;
                found = searchPlayers(
                    "SELECT player FROM names WHERE instr(plain, ?1) > 0",
                    "EXISTS (SELECT 1 FROM names n WHERE n.player = p.id AND instr(n.plain, ?1) > 0)",
                    [&](Statement& st) { st.bind(1, plain); }, guid ? query.text : std::string(), wanted);
                break;
            }
            case Query::Kind::Address:
            case Query::Kind::AddressPrefix: {
                auto range = addressRange(query);
                if (!range)
                    return;
                found = searchPlayers(
                    "SELECT player FROM addresses WHERE ip BETWEEN ?1 AND ?2",
                    "EXISTS (SELECT 1 FROM addresses a WHERE a.player = p.id AND a.ip BETWEEN ?1 AND ?2)",
                    [&](Statement& st) { st.bind(1, range->first).bind(2, range->last); }, std::string(), wanted);
                break;
            }
            }
            },
            false);
        if (!done)
            return Result<std::vector<PlayerSummary>>::failure(done.error());
        return found;
    }

    Result<PlayerProfile> profile(PlayerId id) override
    {
        PlayerProfile profile;
        bool found = false;
        auto done = guarded(
            [&] {
            auto& player = statement("SELECT p.id, p.guid, p.last_name, p.last_ip, v.address, p.last_seen FROM "
                                     "players p LEFT JOIN servers v ON v.id = p.last_server WHERE p.id = ?1");
            if (!player.reset().bind(1, id).step())
                return;
            found = true;
            auto& summary = profile.player;
            summary.id = player.integer(0);
            summary.guid = player.isNull(1) ? std::string() : player.text(1);
            summary.lastName = player.text(2);
            summary.lastIp = player.text(3);
            summary.lastServer = player.text(4);
            summary.lastSeen = player.integer(5);
            player.reset();

            auto& names = statement("SELECT name, first_seen, last_seen, count FROM names WHERE player = ?1 "
                                    "ORDER BY last_seen DESC, first_seen DESC");
            names.reset().bind(1, id);
            while (names.step())
                profile.names.push_back({names.text(0), names.integer(1), names.integer(2), names.integer(3)});

            auto& addresses =
                statement("SELECT korvix_ip_text(a.ip), a.country, CASE WHEN d.domain IS NULL THEN a.host ELSE "
                          "a.host || '.' || d.domain END, a.first_seen, a.last_seen, a.count FROM "
                          "addresses a LEFT JOIN providers d ON d.id = a.provider WHERE a.player = ?1 "
                          "ORDER BY a.last_seen DESC, a.first_seen DESC");
            addresses.reset().bind(1, id);
            while (addresses.step()) {
                profile.addresses.push_back({addresses.text(0), addresses.text(1), addresses.text(2),
                                             addresses.integer(3), addresses.integer(4), addresses.integer(5)});
            }

            auto& sessions = statement("SELECT v.address, s.start_time, s.end_time, s.open FROM sessions s JOIN "
                                       "servers v ON v.id = s.server WHERE s.player = ?1 ORDER BY s.start_time "
                                       "DESC, s.server DESC");
            sessions.reset().bind(1, id);
            while (sessions.step()) {
                profile.sessions.push_back(
                    {sessions.text(0), sessions.integer(1), sessions.integer(2), sessions.integer(3) != 0});
            }

            auto& actions = statement("SELECT time, server, server_name, player, guid, lines FROM actions WHERE " +
                                      std::string(kActionMatch) + " ORDER BY epoch DESC, id DESC");
            actions.reset().bind(1, summary.guid).bind(2, id);
            while (actions.step()) {
                ActionRecord a;
                a.time = actions.text(0);
                a.server = actions.text(1);
                a.serverName = actions.text(2);
                a.player = actions.text(3);
                a.guid = actions.text(4);
                const std::string lines = actions.text(5);
                std::size_t from = 0;
                while (from <= lines.size() && !lines.empty()) {
                    const auto end = lines.find('\n', from);
                    a.lines.push_back(lines.substr(from, end == std::string::npos ? std::string::npos : end - from));
                    if (end == std::string::npos)
                        break;
                    from = end + 1;
                }
                profile.actions.push_back(std::move(a));
            }
            },
            false);
        if (!done)
            return Result<PlayerProfile>::failure(done.error());
        if (!found)
            return Result<PlayerProfile>::failure("no player " + std::to_string(id) + " in the history");
        return profile;
    }

    Result<std::vector<ServerSample>> samples(const std::string& server, Seconds since) override
    {
        std::vector<ServerSample> found;
        auto done = guarded(
            [&] {
            auto& s = statement("SELECT s.time, s.players, s.max_clients, s.ping, s.map, s.gametype FROM samples s "
                                "JOIN servers v ON v.id = s.server WHERE v.address = ?1 AND s.time >= ?2 ORDER "
                                "BY s.time");
            s.reset().bind(1, server).bind(2, since);
            while (s.step()) {
                ServerSample sample;
                sample.time = s.integer(0);
                sample.server = server;
                sample.players = static_cast<int>(s.integer(1));
                sample.maxClients = static_cast<int>(s.integer(2));
                sample.ping = static_cast<int>(s.integer(3));
                sample.map = s.text(4);
                sample.gametype = s.text(5);
                found.push_back(std::move(sample));
            }
            },
            false);
        if (!done)
            return Result<std::vector<ServerSample>>::failure(done.error());
        return found;
    }

private:
    // The actions of player ?2 whose GUID is ?1 (empty when keyless): by GUID, else by one of his
    // names on a server he played on.
    static constexpr const char* kActionMatch =
        "(?1 <> '' AND guid = ?1) OR ((guid = '' OR ?1 = '') AND player IN (SELECT name FROM names WHERE "
        "player = ?2) AND server IN (SELECT v.address FROM sessions s JOIN servers v ON v.id = s.server WHERE "
        "s.player = ?2))";

    static constexpr const char* kSummarySelect =
        "SELECT p.id, p.guid, p.last_name, p.last_ip, v.address, p.last_seen FROM players p ";
    static constexpr const char* kSummaryJoin = " LEFT JOIN servers v ON v.id = p.last_server ";

    static PlayerSummary summaryOf(const Statement& s)
    {
        PlayerSummary p;
        p.id = s.integer(0);
        p.guid = s.isNull(1) ? std::string() : s.text(1);
        p.lastName = s.text(2);
        p.lastIp = s.text(3);
        p.lastServer = s.text(4);
        p.lastSeen = s.integer(5);
        return p;
    }

    // The newest `limit` players with a row that `matches` (a SELECT of player ids over an index) gives,
    // or whose GUID is `guid`. A few matches are gathered and sorted; when a tenth of all players or
    // more match, gathering would cost more than walking the players newest first and stopping at
    // `limit`, with `walk` as the test.
    std::vector<PlayerSummary> searchPlayers(const std::string& matches, const std::string& walk,
                                             const std::function<void(Statement&)>& bind, const std::string& guid,
                                             std::int64_t limit)
    {
        auto& highest = statement("SELECT coalesce(max(id), 0) FROM players");
        highest.reset().step();
        const std::int64_t enough = std::max<std::int64_t>(highest.integer(0) / 10, kFewMatches);
        highest.reset();

        std::unordered_set<PlayerId> ids;
        auto& gather = statement(matches + " LIMIT ?9");
        gather.reset();
        bind(gather);
        gather.bind(9, enough);
        std::int64_t rows = 0;
        while (gather.step()) {
            ids.insert(gather.integer(0));
            ++rows;
        }
        std::vector<PlayerSummary> found;
        if (rows >= enough) {
            auto& s = statement(std::string(kSummarySelect) + "INDEXED BY players_last_seen" + kSummaryJoin + "WHERE " +
                                (guid.empty() ? walk : "(p.guid = ?8 OR " + walk + ")") +
                                " ORDER BY p.last_seen DESC, p.id DESC LIMIT ?9");
            s.reset();
            bind(s);
            if (!guid.empty())
                s.bind(8, guid);
            s.bind(9, limit);
            while (s.step())
                found.push_back(summaryOf(s));
            return found;
        }
        if (!guid.empty()) {
            auto& byGuid = statement("SELECT id FROM players WHERE guid = ?1");
            if (byGuid.reset().bind(1, guid).step())
                ids.insert(byGuid.integer(0));
            byGuid.reset();
        }
        auto& one = statement(std::string(kSummarySelect) + kSummaryJoin + "WHERE p.id = ?1");
        for (const PlayerId id : ids) {
            if (one.reset().bind(1, id).step())
                found.push_back(summaryOf(one));
        }
        one.reset();
        std::sort(found.begin(), found.end(), [](const PlayerSummary& a, const PlayerSummary& b) {
            return a.lastSeen != b.lastSeen ? a.lastSeen > b.lastSeen : a.id > b.id;
        });
        if (static_cast<std::int64_t>(found.size()) > limit)
            found.resize(static_cast<std::size_t>(limit));
        return found;
    }

    // Up to this many matches are always gathered and sorted.
    static constexpr std::int64_t kFewMatches = 1000;

    struct SessionKey
    {
        PlayerId player = 0;
        Seconds start = 0;
        std::int64_t server = 0;
    };
    struct OpenSession
    {
        SessionKey session;
        Seconds lastSeen = 0; // the last set that had him
        Seconds written = 0;  // when his rows were last written
        std::string name;     // as last written
        std::string ip;
    };
    struct ServerState
    {
        std::int64_t id = 0;
        Seconds lastSet = 0;
        Seconds lastSetWritten = 0;
        std::unordered_map<PlayerId, OpenSession> open;
    };

    // Runs `work` in one transaction (or none, for reads); the caches of a failed write are dropped,
    // since they may describe rows the rollback took back.
    template <typename Work>
    Result<void> guarded(Work&& work, bool write = true)
    {
        try {
            if (write)
                statement("BEGIN IMMEDIATE").reset().run();
            try {
                work();
                if (write)
                    statement("COMMIT").reset().run();
            } catch (...) {
                if (write && !sqlite3_get_autocommit(m_db))
                    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            return {};
        } catch (const DbError& e) {
            if (write)
                forgetCaches();
            return Result<void>::failure(std::string("player history: ") + e.what());
        }
    }

    Statement& statement(const std::string& sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, std::make_unique<Statement>(m_db, sql.c_str())).first;
        return *it->second;
    }
    // The same for a literal, found by its address: the recording path asks for a few statements per
    // sighting, and comparing their texts would be a good part of its time.
    Statement& statement(const char* literal)
    {
        auto it = m_literals.find(literal);
        if (it == m_literals.end())
            it = m_literals.emplace(literal, &statement(std::string(literal))).first;
        return *it->second;
    }

    // A step of the watch list's inside this object's transaction.
    template <typename T>
    static T watchStep(Result<T> done)
    {
        if (!done)
            throw DbError(done.error());
        return std::move(done).value();
    }
    static void watchStep(Result<void> done)
    {
        if (!done)
            throw DbError(done.error());
    }

    void forgetCaches()
    {
        m_servers.clear();
        m_players.clear();
        // A rollback may have taken a new provider's row back.
        m_providerIds.clear();
    }

    std::int64_t serverId(const std::string& address)
    {
        auto it = m_serverIds.find(address);
        if (it != m_serverIds.end())
            return it->second;
        statement("INSERT OR IGNORE INTO servers(address) VALUES(?1)").reset().bind(1, address).run();
        auto& select = statement("SELECT id FROM servers WHERE address = ?1");
        select.reset().bind(1, address);
        if (!select.step())
            throw DbError("server row missing");
        const auto id = select.integer(0);
        select.reset();
        m_serverIds.emplace(address, id);
        return id;
    }

    ServerState& serverState(const std::string& address)
    {
        auto it = m_servers.find(address);
        if (it != m_servers.end())
            return it->second;
        ServerState state;
        state.id = serverId(address);
        auto& server = statement("SELECT last_set FROM servers WHERE id = ?1");
        if (server.reset().bind(1, state.id).step())
            state.lastSet = state.lastSetWritten = server.integer(0);
        server.reset();
        auto& open = statement("SELECT s.start_time, s.player, s.end_time, p.last_name, p.last_ip FROM sessions s JOIN "
                               "players p ON p.id = s.player WHERE s.server = ?1 AND s.open = 1");
        open.reset().bind(1, state.id);
        while (open.step()) {
            state.open[open.integer(1)] = OpenSession{SessionKey{open.integer(1), open.integer(0), state.id},
                                                      open.integer(2), open.integer(2), open.text(3), open.text(4)};
        }
        return m_servers.emplace(address, std::move(state)).first->second;
    }

    static std::string playerKey(const Sighting& s)
    {
        return s.guid.empty() ? "k" + s.name + '\x01' + s.ip : "g" + s.guid;
    }

    void closeSession(const OpenSession& open)
    {
        bindSession(statement("UPDATE sessions SET end_time = ?1, open = 0 WHERE player = ?2 AND start_time = ?3 "
                              "AND server = ?4")
                        .reset()
                        .bind(1, open.lastSeen),
                    open.session)
            .run();
    }

    void recordSet(const ServerPlayers& set)
    {
        ServerState& state = serverState(set.server);
        if (state.lastSet != 0 && set.time - state.lastSet > kSessionGap) {
            for (const auto& [player, open] : state.open)
                closeSession(open);
            state.open.clear();
        }
        std::unordered_set<PlayerId> present;
        for (const auto& sighting : set.players) {
            PlayerId id = resolve(sighting, state, set.time);
            if (!present.insert(id).second)
                continue;
            auto it = state.open.find(id);
            if (it != state.open.end()) {
                OpenSession& open = it->second;
                open.lastSeen = set.time;
                if (set.time - open.written < kWriteInterval && open.name == sighting.name && open.ip == sighting.ip)
                    continue;
                if (touchPlayer(id, state, sighting, set.time)) {
                    writeRows(id, sighting, set.time, open.session,
                              open.name == sighting.name && open.ip == sighting.ip);
                    open.written = set.time;
                    open.name = sighting.name;
                    open.ip = sighting.ip;
                    continue;
                }
                state.open.erase(it);
            }
            if (!touchPlayer(id, state, sighting, set.time)) {
                // Deleted meanwhile through another connection: he starts afresh.
                present.erase(id);
                forgetKey(id);
                id = resolve(sighting, state, set.time);
                present.insert(id);
            }
            if (!sighting.guid.empty())
                id = linkKeyless(id, sighting, state);
            // Replacing: a keyless session just joined to him may have started in this very set.
            auto& insert = statement("INSERT OR REPLACE INTO sessions(player, server, start_time, end_time, open) "
                                     "VALUES(?1, ?2, ?3, ?3, 1)");
            insert.reset().bind(1, id).bind(2, state.id).bind(3, set.time).run();
            const SessionKey session{id, set.time, state.id};
            writeRows(id, sighting, set.time, session);
            state.open[id] = OpenSession{session, set.time, set.time, sighting.name, sighting.ip};
        }
        for (auto it = state.open.begin(); it != state.open.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            closeSession(it->second);
            it = state.open.erase(it);
        }
        state.lastSet = set.time;
        // Only for telling a gap after a restart: a minute late is soon enough.
        if (set.time - state.lastSetWritten >= kWriteInterval || set.time < state.lastSetWritten) {
            statement("UPDATE servers SET last_set = ?1 WHERE id = ?2")
                .reset()
                .bind(1, set.time)
                .bind(2, state.id)
                .run();
            state.lastSetWritten = set.time;
        }
    }

    // The player the sighting belongs to, created when new.
    PlayerId resolve(const Sighting& s, ServerState& state, Seconds time)
    {
        const std::string key = playerKey(s);
        if (auto it = m_players.find(key); it != m_players.end())
            return it->second;
        std::optional<PlayerId> id;
        if (!s.guid.empty()) {
            auto& byGuid = statement("SELECT id FROM players WHERE guid = ?1");
            if (byGuid.reset().bind(1, s.guid).step())
                id = byGuid.integer(0);
            byGuid.reset();
            if (!id) {
                // Known so far by name and address on this server only: he gets his GUID now.
                if (auto keyless = findKeyless(s, state)) {
                    statement("UPDATE players SET guid = ?1 WHERE id = ?2")
                        .reset()
                        .bind(1, s.guid)
                        .bind(2, *keyless)
                        .run();
                    forgetKey(*keyless);
                    id = keyless;
                }
            }
        } else {
            auto& byKey = statement(
                "SELECT id FROM players WHERE key_name = ?1 AND key_ip = ?2 AND by_name = 1 ORDER BY last_seen DESC "
                "LIMIT 1");
            if (byKey.reset().bind(1, utf8(s.name)).bind(2, s.ip).step())
                id = byKey.integer(0);
            byKey.reset();
        }
        if (!id) {
            auto& insert =
                statement("INSERT INTO players(guid, key_name, key_ip, last_name, last_ip, last_server, "
                          "first_seen, last_seen, by_name) VALUES(?1, CASE WHEN ?1 IS NULL THEN ?2 ELSE '' END, CASE "
                          "WHEN ?1 IS NULL THEN ?3 ELSE '' END, ?2, ?3, ?4, ?5, ?5, ?1 IS NULL)");
            insert.reset();
            if (s.guid.empty())
                insert.bindNull(1);
            else
                insert.bind(1, s.guid);
            insert.bind(2, utf8(s.name)).bind(3, s.ip).bind(4, state.id).bind(5, time).run();
            id = sqlite3_last_insert_rowid(m_db);
        }
        m_players[key] = *id;
        return *id;
    }

    std::optional<PlayerId> findKeyless(const Sighting& s, const ServerState& state)
    {
        if (s.ip.empty())
            return std::nullopt;
        auto& keyless =
            statement("SELECT p.id FROM players p WHERE p.guid IS NULL AND p.by_name = 1 AND p.key_name = ?1 AND "
                      "p.key_ip = ?2 AND EXISTS (SELECT 1 FROM sessions s WHERE s.player = p.id AND "
                      "s.server = ?3) ORDER BY p.last_seen DESC LIMIT 1");
        std::optional<PlayerId> id;
        if (keyless.reset().bind(1, utf8(s.name)).bind(2, s.ip).bind(3, state.id).step())
            id = keyless.integer(0);
        keyless.reset();
        return id;
    }

    void forgetKey(PlayerId id)
    {
        std::erase_if(m_players, [id](const auto& entry) { return entry.second == id; });
    }

    // A keyed player starting a session: a keyless player of the same name and address on this
    // server is the same man, so his history joins the keyed one.
    PlayerId linkKeyless(PlayerId keyed, const Sighting& s, ServerState& state)
    {
        auto keyless = findKeyless(s, state);
        if (!keyless || *keyless == keyed)
            return keyed;
        const PlayerId from = *keyless;
        statement("INSERT INTO names(player, name, plain, first_seen, last_seen, count) SELECT ?1, name, plain, "
                  "first_seen, last_seen, count FROM names WHERE player = ?2 ON CONFLICT(player, name) DO UPDATE SET "
                  "first_seen = min(first_seen, excluded.first_seen), last_seen = max(last_seen, "
                  "excluded.last_seen), count = count + excluded.count")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        statement("INSERT INTO addresses(player, ip, country, host, provider, first_seen, last_seen, count) "
                  "SELECT ?1, ip, country, host, provider, first_seen, last_seen, count FROM addresses WHERE "
                  "player = ?2 ON "
                  "CONFLICT(player, ip) DO UPDATE SET first_seen = min(first_seen, excluded.first_seen), last_seen = "
                  "max(last_seen, excluded.last_seen), count = count + excluded.count")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        // A session of both at the same start on the same server is one and the same.
        statement("UPDATE OR REPLACE sessions SET player = ?1 WHERE player = ?2")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        statement(
            "UPDATE players SET first_seen = min(first_seen, (SELECT first_seen FROM players WHERE id = ?2)), "
            "by_name = 1, key_name = (SELECT key_name FROM players WHERE id = ?2), key_ip = (SELECT key_ip FROM players "
            "WHERE id = ?2) WHERE id = ?1")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        statement("DELETE FROM players WHERE id = ?1").reset().bind(1, from).run();
        forgetKey(from);
        for (auto& [address, server] : m_servers) {
            auto it = server.open.find(from);
            if (it == server.open.end())
                continue;
            it->second.session.player = keyed;
            if (server.open.count(keyed)) {
                closeSession(it->second);
            } else {
                server.open[keyed] = it->second;
            }
            server.open.erase(from);
        }
        return keyed;
    }

    // The player's own row; false when he is gone.
    bool touchPlayer(PlayerId id, const ServerState& state, const Sighting& s, Seconds time)
    {
        statement("UPDATE players SET last_name = ?1, last_ip = CASE WHEN ?2 <> '' THEN ?2 ELSE last_ip END, "
                  "last_server = ?3, last_seen = max(last_seen, ?4) WHERE id = ?5")
            .reset()
            .bind(1, utf8(s.name))
            .bind(2, s.ip)
            .bind(3, state.id)
            .bind(4, time)
            .bind(5, id)
            .run();
        return sqlite3_changes(m_db) != 0;
    }

    // His name, address and session as of this sighting.
    // `known`: the name and address are those written last time, so their rows are there (an update
    // costs less than an insert that turns into one), unless a pruning took them meanwhile.
    void writeRows(PlayerId id, const Sighting& s, Seconds time, const SessionKey& session, bool known = false)
    {
        bool nameDone = false;
        bool addressDone = s.ip.empty();
        if (known) {
            statement(
                "UPDATE names SET last_seen = max(last_seen, ?3), count = count + 1 WHERE player = ?1 AND name = ?2")
                .reset()
                .bind(1, id)
                .bind(2, utf8(s.name))
                .bind(3, time)
                .run();
            nameDone = sqlite3_changes(m_db) != 0;
            if (!addressDone) {
                auto& update =
                    statement(
                        "UPDATE addresses SET last_seen = max(last_seen, ?3), count = count + 1, country = CASE WHEN "
                        "?4 <> '' THEN ?4 ELSE country END, host = CASE WHEN ?7 THEN ?5 ELSE host END, provider = CASE "
                        "WHEN ?7 THEN ?6 ELSE provider END WHERE player = ?1 AND ip = ?2")
                        .reset()
                        .bind(1, id)
                        .bind(3, time)
                        .bind(4, s.countryCode);
                bindIp(update, s.ip);
                bindProvider(update, s.provider);
                update.run();
                addressDone = sqlite3_changes(m_db) != 0;
            }
        }
        if (!nameDone) {
            statement("INSERT INTO names(player, name, plain, first_seen, last_seen, count) VALUES(?1, ?2, ?3, ?4, ?4, "
                      "1) ON CONFLICT(player, name) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen), "
                      "count = count + 1")
                .reset()
                .bind(1, id)
                .bind(2, utf8(s.name))
                .bind(3, utf8(plainName(s.name)))
                .bind(4, time)
                .run();
        }
        if (!addressDone) {
            auto& address = statement(
                "INSERT INTO addresses(player, ip, country, host, provider, first_seen, last_seen, count) "
                "VALUES(?1, ?2, ?4, ?5, ?6, ?8, ?8, 1) ON CONFLICT(player, ip) DO UPDATE SET last_seen = "
                "max(last_seen, excluded.last_seen), count = count + 1, country = CASE WHEN excluded.country <> '' "
                "THEN excluded.country ELSE country END, host = CASE WHEN ?7 THEN excluded.host ELSE host END, "
                "provider = CASE WHEN ?7 THEN excluded.provider ELSE provider END");
            address.reset().bind(1, id).bind(4, s.countryCode).bind(8, time);
            bindIp(address, s.ip);
            bindProvider(address, s.provider);
            address.run();
        }
        bindSession(statement(kSetSessionEnd).reset().bind(1, time), session).run();
    }

    static constexpr const char* kSetSessionEnd =
        "UPDATE sessions SET end_time = ?1 WHERE player = ?2 AND start_time = ?3 AND server = ?4";

    // Binds the session's key as ?2, ?3 and ?4.
    static Statement& bindSession(Statement& st, const SessionKey& key)
    {
        return st.bind(2, key.player).bind(3, key.start).bind(4, key.server);
    }

    // Binds an address as ?2: its number where the number gives the same text back.
    static void bindIp(Statement& st, const std::string& ip)
    {
        if (auto number = ipNumber(ip))
            st.bind(2, *number);
        else
            st.bind(2, ip);
    }

    // Binds a reverse name as ?5 (its first label), ?6 (the number of the rest, null without a dot) and
    // ?7 (whether there is one at all: an unknown name keeps the one known before).
    void bindProvider(Statement& st, const std::string& provider)
    {
        const std::string text = utf8(provider);
        const auto dot = text.find('.');
        st.bind(5, dot == std::string::npos ? text : text.substr(0, dot));
        if (dot == std::string::npos)
            st.bindNull(6);
        else
            st.bind(6, providerId(text.substr(dot + 1)));
        st.bind(7, std::int64_t{text.empty() ? 0 : 1});
    }

    std::int64_t providerId(const std::string& domain)
    {
        if (auto it = m_providerIds.find(domain); it != m_providerIds.end())
            return it->second;
        statement("INSERT OR IGNORE INTO providers(domain) VALUES(?1)").reset().bind(1, domain).run();
        auto& select = statement("SELECT id FROM providers WHERE domain = ?1");
        select.reset().bind(1, domain);
        if (!select.step())
            throw DbError("provider row missing");
        const auto id = select.integer(0);
        select.reset();
        m_providerIds.emplace(domain, id);
        return id;
    }

    sqlite3* m_db;
    std::map<std::string, std::unique_ptr<Statement>> m_statements;
    std::unordered_map<const char*, Statement*> m_literals;
    std::unordered_map<std::string, std::int64_t> m_serverIds;
    std::unordered_map<std::string, std::int64_t> m_providerIds;
    std::unordered_map<std::string, ServerState> m_servers;
    std::unordered_map<std::string, PlayerId> m_players;
    std::unique_ptr<WatchList> m_watch;
};

// Creates the current layout in a new file, or brings an older one up to it.
void prepareSchema(sqlite3* db)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* stmt = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        if (version > kSchemaVersion) {
            throw DbError("the file was written by a newer Korvix2 (layout " + std::to_string(version) + ")");
        }
        if (version == 0) {
            exec(db, kSchema);
        } else {
            if (version == 1)
                exec(db, kMigrateFrom1);
            if (version <= 2)
                exec(db, kMigrateFrom2);
        }
        if (version <= 3)
            exec(db, kWatchTables);
        if (version != kSchemaVersion)
            exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void configure(sqlite3* db)
{
    sqlite3_busy_timeout(db, 5000);
    exec(db, "PRAGMA foreign_keys = ON");
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, "PRAGMA synchronous = NORMAL");
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "korvix_plain", 1, flags, nullptr, sqlPlain, nullptr, nullptr);
    sqlite3_create_function(db, "korvix_ipnum", 1, flags, nullptr, sqlIpNumber, nullptr, nullptr);
    sqlite3_create_function(db, "korvix_ip", 1, flags, nullptr, sqlIpKept, nullptr, nullptr);
    sqlite3_create_function(db, "korvix_ip_text", 1, flags, nullptr, sqlIpText, nullptr, nullptr);
}

// Moves the damaged file (and its journal beside it) out of the way.
Result<fs::path> moveAside(const fs::path& file)
{
    auto target = damagedName(file);
    if (!target)
        return Result<fs::path>::failure("too many damaged copies beside " + file.string());
    std::error_code ec;
    fs::rename(file, *target, ec);
    if (ec)
        return Result<fs::path>::failure("could not move " + file.string() + " aside: " + ec.message());
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path side = file.string() + suffix;
        if (fs::exists(side, ec)) {
            fs::rename(side, target->string() + suffix, ec);
            if (ec)
                fs::remove(side, ec);
        }
    }
    return *target;
}

} // namespace

Result<std::unique_ptr<PlayerHistory>> openSqliteHistory(const fs::path& file, std::string* notice)
{
    using R = Result<std::unique_ptr<PlayerHistory>>;
    try {
        auto connection = std::make_unique<Connection>();
        if (openAndCheck(file, *connection) == OpenState::Damaged) {
            connection.reset();
            auto aside = moveAside(file);
            if (!aside)
                return R::failure("the player history " + file.string() + " is damaged; " + aside.error());
            if (notice) {
                *notice = "the player history " + file.string() + " was damaged; it was kept as " + aside->string() +
                          " and a new one was started";
            }
            connection = std::make_unique<Connection>();
            if (openAndCheck(file, *connection) == OpenState::Damaged)
                return R::failure("the player history " + file.string() + " could not be started anew");
        }
        configure(connection->db);
        prepareSchema(connection->db);
        sqlite3* db = std::exchange(connection->db, nullptr);
        return std::unique_ptr<PlayerHistory>(std::make_unique<SqliteHistory>(db));
    } catch (const DbError& e) {
        return R::failure("the player history " + file.string() + " could not be opened: " + e.what());
    }
}

} // namespace korvix::history
