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
// A reverse name is kept as its provider's domain (all but the first label, or the whole name where it
// has no dot), shared by all his customers, in a table of its own. An IPv4 address is kept as its
// number (`ip` has no type: other addresses stay texts, which sort after all numbers). Players known
// by GUID keep no name-and-address key (their key columns are empty); a player's last name and address
// are those of his newest rows. A name's searched form lies only in `name_search`, which the name
// searches read whole. A session is known by its player, start and server (nobody starts twice on one
// server in the same second) and keeps its length, not its end. Open sessions are rows of their own;
// a closed one joins its player's `session_log`, all his closed sessions packed in one value (see
// encodeLog): sessions are the most numerous rows, and as rows each would cost three times as much.
// Samples name their map and gametype by number.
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
    last_server INTEGER REFERENCES servers(id),
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    by_name INTEGER NOT NULL DEFAULT 1);
CREATE INDEX players_key ON players(key_name, key_ip) WHERE by_name = 1;
CREATE INDEX players_last_seen ON players(last_seen);
CREATE TABLE names(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, name)) WITHOUT ROWID;
CREATE TABLE name_search(
    plain TEXT NOT NULL,
    player INTEGER NOT NULL,
    PRIMARY KEY(plain, player)) WITHOUT ROWID;
CREATE TABLE providers(
    id INTEGER PRIMARY KEY,
    domain TEXT NOT NULL UNIQUE);
CREATE TABLE addresses(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ip NOT NULL,
    country TEXT NOT NULL,
    provider INTEGER REFERENCES providers(id),
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, ip)) WITHOUT ROWID;
CREATE INDEX addresses_ip ON addresses(ip);
CREATE TABLE open_sessions(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    start_time INTEGER NOT NULL,
    server INTEGER NOT NULL REFERENCES servers(id),
    seconds INTEGER NOT NULL,
    PRIMARY KEY(player, start_time, server)) WITHOUT ROWID;
CREATE INDEX open_sessions_server ON open_sessions(server);
CREATE TABLE session_log(
    player INTEGER PRIMARY KEY REFERENCES players(id) ON DELETE CASCADE,
    oldest_end INTEGER NOT NULL,
    log BLOB NOT NULL);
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
CREATE TABLE labels(
    id INTEGER PRIMARY KEY,
    text TEXT NOT NULL UNIQUE);
CREATE TABLE marks(
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE samples(
    server INTEGER NOT NULL REFERENCES servers(id),
    time INTEGER NOT NULL,
    players INTEGER NOT NULL,
    max_clients INTEGER NOT NULL,
    ping INTEGER NOT NULL,
    map INTEGER NOT NULL REFERENCES labels(id),
    gametype INTEGER NOT NULL REFERENCES labels(id),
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

// From layout 3: names kept their searched form beside them and again in an index, players their
// last name and address, addresses the first label of their reverse name, sessions their end, and
// samples their map and gametype as texts.
constexpr const char* kMigrateFrom3 = R"sql(
CREATE TABLE name_search(
    plain TEXT NOT NULL,
    player INTEGER NOT NULL,
    PRIMARY KEY(plain, player)) WITHOUT ROWID;
INSERT OR IGNORE INTO name_search(plain, player) SELECT korvix_plain(name), player FROM names;
CREATE TABLE names_new(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(player, name)) WITHOUT ROWID;
INSERT INTO names_new SELECT player, name, first_seen, last_seen, count FROM names;
DROP TABLE names;
ALTER TABLE names_new RENAME TO names;
ALTER TABLE players DROP COLUMN last_name;
ALTER TABLE players DROP COLUMN last_ip;
INSERT OR IGNORE INTO providers(domain) SELECT host FROM addresses WHERE provider IS NULL AND host <> '';
UPDATE addresses SET provider = (SELECT id FROM providers WHERE domain = host) WHERE provider IS NULL AND host <> '';
ALTER TABLE addresses DROP COLUMN host;
CREATE TABLE open_sessions(
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    start_time INTEGER NOT NULL,
    server INTEGER NOT NULL REFERENCES servers(id),
    seconds INTEGER NOT NULL,
    PRIMARY KEY(player, start_time, server)) WITHOUT ROWID;
INSERT INTO open_sessions SELECT player, start_time, server, max(end_time - start_time, 0) FROM sessions WHERE open = 1;
CREATE INDEX open_sessions_server ON open_sessions(server);
CREATE TABLE session_log(
    player INTEGER PRIMARY KEY REFERENCES players(id) ON DELETE CASCADE,
    oldest_end INTEGER NOT NULL,
    log BLOB NOT NULL);
CREATE TABLE labels(
    id INTEGER PRIMARY KEY,
    text TEXT NOT NULL UNIQUE);
INSERT OR IGNORE INTO labels(text) SELECT map FROM samples UNION SELECT gametype FROM samples;
CREATE TABLE samples_new(
    server INTEGER NOT NULL REFERENCES servers(id),
    time INTEGER NOT NULL,
    players INTEGER NOT NULL,
    max_clients INTEGER NOT NULL,
    ping INTEGER NOT NULL,
    map INTEGER NOT NULL REFERENCES labels(id),
    gametype INTEGER NOT NULL REFERENCES labels(id),
    PRIMARY KEY(server, time)) WITHOUT ROWID;
INSERT INTO samples_new SELECT s.server, s.time, s.players, s.max_clients, s.ping,
    (SELECT id FROM labels WHERE text = s.map), (SELECT id FROM labels WHERE text = s.gametype) FROM samples s;
DROP TABLE samples;
ALTER TABLE samples_new RENAME TO samples;
CREATE TABLE marks(
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL) WITHOUT ROWID;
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

// One closed session in a player's log.
struct LoggedSession
{
    Seconds start = 0;
    std::int64_t server = 0;
    Seconds seconds = 0;

    Seconds end() const { return start + seconds; }
    bool operator<(const LoggedSession& o) const { return start != o.start ? start < o.start : server < o.server; }
};

void putVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

bool getVarint(const unsigned char*& at, const unsigned char* end, std::uint64_t& value)
{
    value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const unsigned char byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// A player's closed sessions, oldest start first, as one value: per session the start's distance to
// the one before (the first: to zero), the server's number and the length, each a little-endian
// base-128 number. Sorted on the way in; same start and server is one session (the newer one wins).
std::string encodeLog(std::vector<LoggedSession> sessions)
{
    std::stable_sort(sessions.begin(), sessions.end());
    std::string out;
    Seconds previous = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& s = sessions[i];
        if (i + 1 < sessions.size() && !(s < sessions[i + 1]))
            continue;
        putVarint(out, static_cast<std::uint64_t>(std::max<Seconds>(s.start - previous, 0)));
        putVarint(out, static_cast<std::uint64_t>(std::max<std::int64_t>(s.server, 0)));
        putVarint(out, static_cast<std::uint64_t>(std::max<Seconds>(s.seconds, 0)));
        previous = s.start;
    }
    return out;
}

// The sessions of a log; a damaged one gives what came before the damage.
std::vector<LoggedSession> decodeLog(const void* data, int size)
{
    std::vector<LoggedSession> sessions;
    const auto* at = static_cast<const unsigned char*>(data);
    const auto* end = at + std::max(size, 0);
    Seconds start = 0;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;
    constexpr Seconds kEarliest = 946'684'800; // 2000-01-01: nothing was recorded before
    while (at && at < end) {
        std::uint64_t distance = 0, server = 0, seconds = 0;
        if (!getVarint(at, end, distance) || !getVarint(at, end, server) || !getVarint(at, end, seconds) ||
            distance > kLimit || server == 0 || server > kLimit || seconds > kLimit ||
            start + static_cast<Seconds>(distance) < kEarliest)
            break;
        start += static_cast<Seconds>(distance);
        sessions.push_back({start, static_cast<std::int64_t>(server), static_cast<Seconds>(seconds)});
    }
    return sessions;
}

Seconds oldestEnd(const std::vector<LoggedSession>& sessions)
{
    Seconds oldest = std::numeric_limits<Seconds>::max();
    for (const auto& s : sessions)
        oldest = std::min(oldest, s.end());
    return oldest;
}

// korvix_log_has(log, server): whether a session log holds a session on that server.
void sqlLogHas(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto server = sqlite3_value_int64(argv[1]);
    const auto sessions = decodeLog(sqlite3_value_blob(argv[0]), sqlite3_value_bytes(argv[0]));
    const bool has = std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) { return s.server == server; });
    sqlite3_result_int(context, has ? 1 : 0);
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
    sqlite3_stmt* raw() const { return m_stmt; }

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
            for (const auto& set : batch) {
                // The rcon table shows 0 for every player without a key: no GUID, or all of them would
                // be one man.
                const bool zeroGuids = std::any_of(set.players.begin(), set.players.end(),
                                                   [](const Sighting& p) { return isNoGuid(p.guid); });
                if (!zeroGuids) {
                    recordSet(set);
                    continue;
                }
                ServerPlayers keyed = set;
                for (auto& p : keyed.players) {
                    if (isNoGuid(p.guid))
                        p.guid.clear();
                }
                recordSet(keyed);
            }
        });
    }

    static bool isNoGuid(const std::string& guid)
    {
        return !guid.empty() && guid.find_first_not_of('0') == std::string::npos;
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
                    .bind(6, labelId(utf8(s.map)))
                    .bind(7, labelId(utf8(s.gametype)))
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

    Result<std::int64_t> actionLogIndexed() override
    {
        std::int64_t bytes = 0;
        auto done = guarded(
            [&] {
            auto& select = statement("SELECT value FROM marks WHERE name = 'actions.log'");
            if (select.reset().step())
                bytes = select.integer(0);
            select.reset();
            },
            false);
        if (!done)
            return Result<std::int64_t>::failure(done.error());
        return bytes;
    }

    Result<void> setActionLogIndexed(std::int64_t bytes) override
    {
        return guarded([&] {
            statement("INSERT OR REPLACE INTO marks(name, value) VALUES('actions.log', ?1)")
                .reset()
                .bind(1, bytes)
                .run();
        });
    }

    Result<std::int64_t> prune(Seconds before, std::int64_t maxRows) override
    {
        std::int64_t removed = 0;
        auto done = guarded([&] {
            // Oldest kinds of rows first; a player goes last, once nothing of his is left to keep.
            static constexpr const char* kSteps[] = {
                nullptr, // the closed sessions, log by log
                nullptr, // the names, with their searched forms
                "DELETE FROM addresses WHERE (player, ip) IN (SELECT player, ip FROM addresses WHERE last_seen < ?1 "
                "LIMIT ?2)",
                "DELETE FROM actions WHERE id IN (SELECT id FROM actions WHERE epoch < ?1 LIMIT ?2)",
                // Server by server, each from its oldest sample: only the old ones are read.
                "DELETE FROM samples WHERE (server, time) IN (SELECT s.server, s.time FROM servers v CROSS JOIN "
                "samples s ON s.server = v.id WHERE s.time < ?1 LIMIT ?2)",
                "DELETE FROM players WHERE id IN (SELECT id FROM players p WHERE last_seen < ?1 AND NOT EXISTS "
                "(SELECT 1 FROM open_sessions s WHERE s.player = p.id) LIMIT ?2)",
            };
            bool sessionsDone = false;
            for (const char* sql : kSteps) {
                if (removed >= maxRows)
                    break;
                if (!sql) {
                    removed += std::exchange(sessionsDone, true) ? pruneNames(before, maxRows - removed)
                                                                 : pruneSessions(before, maxRows - removed);
                    continue;
                }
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
            forgetSearchedNames(id);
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
                    "SELECT player FROM name_search WHERE instr(plain, ?1) > 0",
                    "EXISTS (SELECT 1 FROM names n WHERE n.player = p.id AND instr(korvix_plain(n.name), ?1) > 0)",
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
            auto& player = statement(std::string(kSummarySelect) + kSummaryJoin + "WHERE p.id = ?1");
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
                statement("SELECT korvix_ip_text(a.ip), a.country, coalesce(d.domain, ''), a.first_seen, a.last_seen, "
                          "a.count FROM addresses a LEFT JOIN providers d ON d.id = a.provider WHERE a.player = ?1 "
                          "ORDER BY a.last_seen DESC, a.first_seen DESC");
            addresses.reset().bind(1, id);
            while (addresses.step()) {
                profile.addresses.push_back({addresses.text(0), addresses.text(1), addresses.text(2),
                                             addresses.integer(3), addresses.integer(4), addresses.integer(5)});
            }

            struct Shown
            {
                LoggedSession session;
                bool open = false;
            };
            std::vector<Shown> shown;
            auto& open = statement("SELECT start_time, server, seconds FROM open_sessions WHERE player = ?1");
            open.reset().bind(1, id);
            while (open.step())
                shown.push_back({{open.integer(0), open.integer(1), open.integer(2)}, true});
            for (const auto& s : loggedSessions(id))
                shown.push_back({s, false});
            std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return b.session < a.session; });
            for (const auto& s : shown)
                profile.sessions.push_back({serverAddress(s.session.server), s.session.start, s.session.end(), s.open});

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
            auto& s = statement("SELECT s.time, s.players, s.max_clients, s.ping, m.text, g.text FROM samples s "
                                "JOIN servers v ON v.id = s.server JOIN labels m ON m.id = s.map JOIN labels g ON "
                                "g.id = s.gametype WHERE v.address = ?1 AND s.time >= ?2 ORDER BY s.time");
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
        "player = ?2) AND server IN (SELECT v.address FROM servers v WHERE EXISTS (SELECT 1 FROM open_sessions s "
        "WHERE s.player = ?2 AND s.server = v.id) OR korvix_log_has((SELECT log FROM session_log WHERE player = ?2), "
        "v.id)))";

    // His last name and address: those of his newest rows.
    static constexpr const char* kSummarySelect =
        "SELECT p.id, p.guid, (SELECT name FROM names WHERE player = p.id ORDER BY last_seen DESC, first_seen DESC "
        "LIMIT 1), (SELECT korvix_ip_text(ip) FROM addresses WHERE player = p.id ORDER BY last_seen DESC, first_seen "
        "DESC LIMIT 1), v.address, p.last_seen FROM players p ";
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
        // Sorted by when each was seen last; only the shown ones are read whole (a summary reads his
        // newest name and address).
        std::vector<std::pair<Seconds, PlayerId>> newest;
        auto& seen = statement("SELECT last_seen FROM players WHERE id = ?1");
        for (const PlayerId id : ids) {
            if (seen.reset().bind(1, id).step())
                newest.emplace_back(seen.integer(0), id);
        }
        seen.reset();
        std::sort(newest.begin(), newest.end(), std::greater<>());
        if (static_cast<std::int64_t>(newest.size()) > limit)
            newest.resize(static_cast<std::size_t>(limit));
        auto& one = statement(std::string(kSummarySelect) + kSummaryJoin + "WHERE p.id = ?1");
        for (const auto& [when, id] : newest) {
            if (one.reset().bind(1, id).step())
                found.push_back(summaryOf(one));
        }
        one.reset();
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
        // A rollback may have taken a new provider's or label's row back.
        m_providerIds.clear();
        m_labelIds.clear();
    }

    std::int64_t serverId(const std::string& address)
    {
        return textId(m_serverIds, "INSERT OR IGNORE INTO servers(address) VALUES(?1)",
                      "SELECT id FROM servers WHERE address = ?1", address);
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
        auto& open = statement(
            "SELECT s.start_time, s.player, s.start_time + s.seconds, (SELECT name FROM names WHERE player = s.player "
            "ORDER BY last_seen DESC, first_seen DESC LIMIT 1), (SELECT korvix_ip_text(ip) FROM addresses WHERE player "
            "= s.player ORDER BY last_seen DESC, first_seen DESC LIMIT 1) FROM open_sessions s WHERE s.server = ?1");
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

    // The session ends at the last set that had him and joins his log; nothing when it is gone (his
    // history deleted meanwhile).
    void closeSession(const OpenSession& open)
    {
        bindSession(
            statement("DELETE FROM open_sessions WHERE player = ?2 AND start_time = ?3 AND server = ?4").reset(),
            open.session)
            .run();
        if (sqlite3_changes(m_db) == 0)
            return;
        auto sessions = loggedSessions(open.session.player);
        sessions.push_back(
            {open.session.start, open.session.server, std::max<Seconds>(open.lastSeen - open.session.start, 0)});
        writeLog(open.session.player, sessions);
    }

    std::vector<LoggedSession> loggedSessions(PlayerId id)
    {
        auto& select = statement("SELECT log FROM session_log WHERE player = ?1");
        std::vector<LoggedSession> sessions;
        if (select.reset().bind(1, id).step())
            sessions = decodeLog(sqlite3_column_blob(select.raw(), 0), sqlite3_column_bytes(select.raw(), 0));
        select.reset();
        return sessions;
    }

    void writeLog(PlayerId id, const std::vector<LoggedSession>& sessions)
    {
        if (sessions.empty()) {
            statement("DELETE FROM session_log WHERE player = ?1").reset().bind(1, id).run();
            return;
        }
        const std::string log = encodeLog(sessions);
        auto& write = statement("INSERT OR REPLACE INTO session_log(player, oldest_end, log) VALUES(?1, ?2, ?3)");
        write.reset().bind(1, id).bind(2, oldestEnd(sessions));
        if (sqlite3_bind_blob(write.raw(), 3, log.data(), static_cast<int>(log.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw DbError(sqlite3_errmsg(m_db));
        write.run();
    }

    // Up to about `maxRows` closed sessions that ended before `before`, log by log.
    std::int64_t pruneSessions(Seconds before, std::int64_t maxRows)
    {
        std::vector<PlayerId> players;
        auto& select = statement("SELECT player FROM session_log WHERE oldest_end < ?1 LIMIT ?2");
        select.reset().bind(1, before).bind(2, maxRows);
        while (select.step())
            players.push_back(select.integer(0));
        select.reset();
        std::int64_t removed = 0;
        for (const PlayerId id : players) {
            auto sessions = loggedSessions(id);
            const auto kept = std::erase_if(sessions, [&](const LoggedSession& s) { return s.end() < before; });
            removed += static_cast<std::int64_t>(kept);
            writeLog(id, sessions);
            if (removed >= maxRows)
                break;
        }
        return removed;
    }

    std::string serverAddress(std::int64_t id)
    {
        for (const auto& [address, known] : m_serverIds) {
            if (known == id)
                return address;
        }
        auto& select = statement("SELECT address FROM servers WHERE id = ?1");
        std::string address;
        if (select.reset().bind(1, id).step())
            address = select.text(0);
        select.reset();
        return address;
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
                if (touchPlayer(id, state, set.time)) {
                    writeRows(id, sighting, set.time, open.session,
                              open.name == sighting.name && open.ip == sighting.ip);
                    open.written = set.time;
                    open.name = sighting.name;
                    open.ip = sighting.ip;
                    continue;
                }
                state.open.erase(it);
            }
            if (!touchPlayer(id, state, set.time)) {
                // Deleted meanwhile through another connection: he starts afresh.
                present.erase(id);
                forgetKey(id);
                id = resolve(sighting, state, set.time);
                present.insert(id);
            }
            if (!sighting.guid.empty())
                id = linkKeyless(id, sighting, state);
            // Replacing: a keyless session just joined to him may have started in this very set.
            auto& insert = statement("INSERT OR REPLACE INTO open_sessions(player, server, start_time, seconds) "
                                     "VALUES(?1, ?2, ?3, 0)");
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
                statement("INSERT INTO players(guid, key_name, key_ip, last_server, first_seen, last_seen, by_name) "
                          "VALUES(?1, CASE WHEN ?1 IS NULL THEN ?2 ELSE '' END, CASE WHEN ?1 IS NULL THEN ?3 ELSE '' "
                          "END, ?4, ?5, ?5, ?1 IS NULL)");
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
                      "p.key_ip = ?2 AND (EXISTS (SELECT 1 FROM open_sessions s WHERE s.player = p.id AND "
                      "s.server = ?3) OR korvix_log_has((SELECT log FROM session_log WHERE player = p.id), ?3)) "
                      "ORDER BY p.last_seen DESC LIMIT 1");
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
        statement("INSERT OR IGNORE INTO name_search(plain, player) SELECT korvix_plain(name), ?1 FROM names WHERE "
                  "player = ?2")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        forgetSearchedNames(from);
        statement("INSERT INTO names(player, name, first_seen, last_seen, count) SELECT ?1, name, "
                  "first_seen, last_seen, count FROM names WHERE player = ?2 ON CONFLICT(player, name) DO UPDATE SET "
                  "first_seen = min(first_seen, excluded.first_seen), last_seen = max(last_seen, "
                  "excluded.last_seen), count = count + excluded.count")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        statement("INSERT INTO addresses(player, ip, country, provider, first_seen, last_seen, count) "
                  "SELECT ?1, ip, country, provider, first_seen, last_seen, count FROM addresses WHERE "
                  "player = ?2 ON "
                  "CONFLICT(player, ip) DO UPDATE SET first_seen = min(first_seen, excluded.first_seen), last_seen = "
                  "max(last_seen, excluded.last_seen), count = count + excluded.count")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        // A session of both at the same start on the same server is one and the same.
        statement("UPDATE OR REPLACE open_sessions SET player = ?1 WHERE player = ?2")
            .reset()
            .bind(1, keyed)
            .bind(2, from)
            .run();
        if (auto logged = loggedSessions(from); !logged.empty()) {
            auto sessions = loggedSessions(keyed);
            sessions.insert(sessions.end(), logged.begin(), logged.end());
            writeLog(keyed, sessions);
        }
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
    bool touchPlayer(PlayerId id, const ServerState& state, Seconds time)
    {
        statement("UPDATE players SET last_server = ?3, last_seen = max(last_seen, ?4) WHERE id = ?5")
            .reset()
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
                        "?4 <> '' THEN ?4 ELSE country END, provider = CASE WHEN ?7 THEN ?6 ELSE provider END WHERE "
                        "player = ?1 AND ip = ?2")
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
            statement("INSERT INTO names(player, name, first_seen, last_seen, count) VALUES(?1, ?2, ?4, ?4, 1) ON "
                      "CONFLICT(player, name) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen), count = "
                      "count + 1")
                .reset()
                .bind(1, id)
                .bind(2, utf8(s.name))
                .bind(4, time)
                .run();
            statement("INSERT OR IGNORE INTO name_search(plain, player) VALUES(?1, ?2)")
                .reset()
                .bind(1, utf8(plainName(s.name)))
                .bind(2, id)
                .run();
        }
        if (!addressDone) {
            auto& address = statement(
                "INSERT INTO addresses(player, ip, country, provider, first_seen, last_seen, count) "
                "VALUES(?1, ?2, ?4, ?6, ?8, ?8, 1) ON CONFLICT(player, ip) DO UPDATE SET last_seen = "
                "max(last_seen, excluded.last_seen), count = count + 1, country = CASE WHEN excluded.country <> '' "
                "THEN excluded.country ELSE country END, provider = CASE WHEN ?7 THEN excluded.provider ELSE "
                "provider END");
            address.reset().bind(1, id).bind(4, s.countryCode).bind(8, time);
            bindIp(address, s.ip);
            bindProvider(address, s.provider);
            address.run();
        }
        bindSession(statement(kSetSessionEnd).reset().bind(1, time), session).run();
    }

    static constexpr const char* kSetSessionEnd =
        "UPDATE open_sessions SET seconds = max(?1 - start_time, 0) WHERE player = ?2 AND start_time = ?3 AND server = ?4";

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

    // Binds a reverse name as ?6 (the number of its provider's domain: all but the first label, or
    // the whole name without a dot) and ?7 (whether there is one at all: an unknown name keeps the one
    // known before).
    void bindProvider(Statement& st, const std::string& provider)
    {
        const std::string text = utf8(provider);
        if (text.empty()) {
            st.bindNull(6).bind(7, std::int64_t{0});
            return;
        }
        const auto dot = text.find('.');
        st.bind(6, providerId(dot == std::string::npos || dot + 1 == text.size() ? text : text.substr(dot + 1)));
        st.bind(7, std::int64_t{1});
    }

    std::int64_t labelId(const std::string& text)
    {
        return textId(m_labelIds, "INSERT OR IGNORE INTO labels(text) VALUES(?1)",
                      "SELECT id FROM labels WHERE text = ?1", text);
    }

    // The number of a text in one of the tables of unique texts, its row added when new.
    std::int64_t textId(std::unordered_map<std::string, std::int64_t>& known, const char* insert, const char* select,
                        const std::string& text)
    {
        if (auto it = known.find(text); it != known.end())
            return it->second;
        statement(insert).reset().bind(1, text).run();
        auto& row = statement(select);
        row.reset().bind(1, text);
        if (!row.step())
            throw DbError(std::string("row missing: ") + select);
        const auto id = row.integer(0);
        row.reset();
        known.emplace(text, id);
        return id;
    }

    // The searched forms of the player's names, before his names go.
    void forgetSearchedNames(PlayerId id)
    {
        statement("DELETE FROM name_search WHERE (plain, player) IN (SELECT korvix_plain(name), player FROM names "
                  "WHERE player = ?1)")
            .reset()
            .bind(1, id)
            .run();
    }

    // Up to `maxRows` names last seen before `before`; a searched form goes with the last of the
    // player's names that has it.
    std::int64_t pruneNames(Seconds before, std::int64_t maxRows)
    {
        std::vector<std::pair<PlayerId, std::string>> old;
        auto& select = statement("SELECT player, name FROM names WHERE last_seen < ?1 LIMIT ?2");
        select.reset().bind(1, before).bind(2, maxRows);
        while (select.step())
            old.emplace_back(select.integer(0), reinterpret_cast<const char*>(sqlite3_column_text(select.raw(), 1)));
        select.reset();
        auto& remove = statement("DELETE FROM names WHERE player = ?1 AND name = ?2");
        auto& unsearch = statement("DELETE FROM name_search WHERE plain = korvix_plain(?2) AND player = ?1 AND NOT "
                                   "EXISTS (SELECT 1 FROM names WHERE player = ?1 AND korvix_plain(name) = "
                                   "korvix_plain(?2))");
        for (const auto& [player, name] : old) {
            remove.reset().bind(1, player).bind(2, name).run();
            unsearch.reset().bind(1, player).bind(2, name).run();
        }
        return static_cast<std::int64_t>(old.size());
    }

    std::int64_t providerId(const std::string& domain)
    {
        return textId(m_providerIds, "INSERT OR IGNORE INTO providers(domain) VALUES(?1)",
                      "SELECT id FROM providers WHERE domain = ?1", domain);
    }

    sqlite3* m_db;
    std::map<std::string, std::unique_ptr<Statement>> m_statements;
    std::unordered_map<const char*, Statement*> m_literals;
    std::unordered_map<std::string, std::int64_t> m_serverIds;
    std::unordered_map<std::string, std::int64_t> m_providerIds;
    std::unordered_map<std::string, std::int64_t> m_labelIds;
    std::unordered_map<std::string, ServerState> m_servers;
    std::unordered_map<std::string, PlayerId> m_players;
    std::unique_ptr<WatchList> m_watch;
};

// From layout 3: the closed sessions of the old table into their players' logs, then the old table goes.
void logClosedSessions(sqlite3* db)
{
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    const auto done = [&] {
        sqlite3_finalize(read);
        sqlite3_finalize(write);
    };
    if (sqlite3_prepare_v2(db,
                           "SELECT player, start_time, server, max(end_time - start_time, 0) FROM sessions WHERE "
                           "open = 0 ORDER BY player",
                           -1, &read, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO session_log(player, oldest_end, log) VALUES(?1, ?2, ?3)", -1, &write,
                           nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(db);
        done();
        throw DbError(error);
    }
    std::int64_t player = 0;
    std::vector<LoggedSession> sessions;
    const auto flush = [&] {
        if (sessions.empty())
            return;
        const std::string log = encodeLog(sessions);
        sqlite3_reset(write);
        sqlite3_bind_int64(write, 1, player);
        sqlite3_bind_int64(write, 2, oldestEnd(sessions));
        sqlite3_bind_blob(write, 3, log.data(), static_cast<int>(log.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(write) != SQLITE_DONE)
            throw DbError(sqlite3_errmsg(db));
        sessions.clear();
    };
    try {
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            if (sqlite3_column_int64(read, 0) != player) {
                flush();
                player = sqlite3_column_int64(read, 0);
            }
            sessions.push_back(
                {sqlite3_column_int64(read, 1), sqlite3_column_int64(read, 2), sqlite3_column_int64(read, 3)});
        }
        if (rc != SQLITE_DONE)
            throw DbError(sqlite3_errmsg(db));
        flush();
    } catch (...) {
        done();
        throw;
    }
    done();
    exec(db, "DROP TABLE sessions");
}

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
            if (version <= 3) {
                exec(db, kMigrateFrom3);
                logClosedSessions(db);
            }
        }
        if (version <= 4)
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
    sqlite3_create_function(db, "korvix_log_has", 2, flags, nullptr, sqlLogHas, nullptr, nullptr);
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
