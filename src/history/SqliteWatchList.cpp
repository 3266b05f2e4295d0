#include "history/SqliteWatchList.h"

#include "history/WatchMatcher.h"
#include "storage/Cp1252.h"

#include <sqlite3.h>

#include <stdexcept>

namespace korvix::history {

// Entries keep their numbers for good (AUTOINCREMENT): an alert of the log names an entry that may
// be gone, and a new entry must not take its number. The log names the entry without a foreign key
// for the same reason.
const char* const kWatchTables = R"sql(
CREATE TABLE watch_entries(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    value TEXT NOT NULL,
    note TEXT NOT NULL,
    added_by TEXT NOT NULL,
    added INTEGER NOT NULL);
CREATE TABLE watch_alerts(
    time INTEGER NOT NULL,
    entry INTEGER NOT NULL,
    player TEXT NOT NULL,
    guid TEXT NOT NULL,
    ip TEXT NOT NULL,
    server TEXT NOT NULL);
CREATE INDEX watch_alerts_time ON watch_alerts(time);
)sql";

namespace {

struct Failed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One statement for one call: the watch list is read and written a few times an hour.
class Sql
{
public:
    Sql(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw Failed(sqlite3_errmsg(db));
    }
    ~Sql() { sqlite3_finalize(m_stmt); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    Sql& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    // Game text in, UTF-8 in the file, as the rest of the store keeps its texts.
    Sql& bind(int index, const std::string& gameText)
    {
        const std::string text = cp1252::toUtf8(gameText);
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw Failed(sqlite3_errmsg(m_db));
        return false;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        const auto* utf8 = sqlite3_column_text(m_stmt, column);
        return utf8 ? cp1252::fromUtf8(reinterpret_cast<const char*>(utf8)) : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw Failed(sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteWatchList final : public WatchList
{
public:
    explicit SqliteWatchList(sqlite3* db) : m_db(db) { }

    Result<WatchEntry> addEntry(const WatchEntry& entry) override
    {
        if (auto refused = checkWatchValue(entry.kind, entry.value))
            return Result<WatchEntry>::failure(*refused);
        WatchEntry stored = entry;
        auto done = guarded([&] {
            Sql insert(m_db,
                       "INSERT INTO watch_entries(kind, value, note, added_by, added) VALUES(?1, ?2, ?3, ?4, ?5)");
            insert.bind(1, std::string(kindWord(entry.kind)))
                .bind(2, entry.value)
                .bind(3, entry.note)
                .bind(4, entry.addedBy)
                .bind(5, entry.added)
                .step();
            stored.id = sqlite3_last_insert_rowid(m_db);
        });
        if (!done)
            return Result<WatchEntry>::failure(done.error());
        return stored;
    }

    Result<std::vector<WatchEntry>> entries() override
    {
        std::vector<WatchEntry> list;
        auto done = guarded([&] {
            Sql select(m_db, "SELECT id, kind, value, note, added_by, added FROM watch_entries ORDER BY id");
            while (select.step()) {
                const auto kind = kindFromWord(select.text(1));
                if (!kind)
                    continue; // a kind of a newer program
                list.push_back(
                    {select.integer(0), *kind, select.text(2), select.text(3), select.text(4), select.integer(5)});
            }
        });
        if (!done)
            return Result<std::vector<WatchEntry>>::failure(done.error());
        return list;
    }

    Result<bool> removeEntry(WatchId id) override
    {
        bool removed = false;
        auto done = guarded([&] {
            Sql remove(m_db, "DELETE FROM watch_entries WHERE id = ?1");
            remove.bind(1, id).step();
            removed = sqlite3_changes(m_db) > 0;
        });
        if (!done)
            return Result<bool>::failure(done.error());
        return removed;
    }

    Result<std::pair<std::int64_t, std::int64_t>> entriesMark() override
    {
        std::pair<std::int64_t, std::int64_t> mark;
        auto done = guarded([&] {
            Sql select(m_db, "SELECT count(*), coalesce(max(id), 0) FROM watch_entries");
            if (select.step())
                mark = {select.integer(0), select.integer(1)};
        });
        if (!done)
            return Result<std::pair<std::int64_t, std::int64_t>>::failure(done.error());
        return mark;
    }

    Result<void> appendAlert(const WatchAlert& alert) override
    {
        return guarded([&] {
            Sql insert(m_db, "INSERT INTO watch_alerts(time, entry, player, guid, ip, server) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            insert.bind(1, alert.time)
                .bind(2, alert.entry)
                .bind(3, alert.player)
                .bind(4, alert.guid)
                .bind(5, alert.ip)
                .bind(6, alert.server)
                .step();
        });
    }

    Result<std::vector<WatchAlert>> alerts(std::size_t limit) override
    {
        std::vector<WatchAlert> list;
        auto done = guarded([&] {
            Sql select(m_db, "SELECT time, entry, player, guid, ip, server FROM watch_alerts "
                             "ORDER BY time DESC, rowid DESC LIMIT ?1");
            select.bind(1, static_cast<std::int64_t>(limit));
            while (select.step()) {
                list.push_back({select.integer(0), select.integer(1), select.text(2), select.text(3), select.text(4),
                                select.text(5)});
            }
        });
        if (!done)
            return Result<std::vector<WatchAlert>>::failure(done.error());
        return list;
    }

private:
    template <typename Work>
    Result<void> guarded(Work&& work)
    {
        try {
            work();
            return {};
        } catch (const Failed& e) {
            return Result<void>::failure(std::string("watch list: ") + e.what());
        }
    }

    sqlite3* m_db;
};

// The list on a connection of its own, which it closes.
class OwnConnection final : public WatchList
{
public:
    explicit OwnConnection(sqlite3* db) : m_db(db), m_list(db) { }
    ~OwnConnection() override { sqlite3_close_v2(m_db); }

    Result<WatchEntry> addEntry(const WatchEntry& entry) override { return m_list.addEntry(entry); }
    Result<std::vector<WatchEntry>> entries() override { return m_list.entries(); }
    Result<bool> removeEntry(WatchId id) override { return m_list.removeEntry(id); }
    Result<std::pair<std::int64_t, std::int64_t>> entriesMark() override { return m_list.entriesMark(); }
    Result<void> appendAlert(const WatchAlert& alert) override { return m_list.appendAlert(alert); }
    Result<std::vector<WatchAlert>> alerts(std::size_t limit) override { return m_list.alerts(limit); }

private:
    sqlite3* m_db;
    SqliteWatchList m_list;
};

} // namespace

Result<std::unique_ptr<WatchList>> openSqliteWatchList(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return Result<std::unique_ptr<WatchList>>::failure("watch list " + file.string() + ": " + error);
    }
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<WatchList>(std::make_unique<OwnConnection>(db));
}

std::unique_ptr<WatchList> makeSqliteWatchList(sqlite3* db)
{
    return std::make_unique<SqliteWatchList>(db);
}

Result<std::int64_t> pruneWatchAlerts(sqlite3* db, Seconds before, std::int64_t maxRows)
{
    try {
        Sql remove(db, "DELETE FROM watch_alerts WHERE rowid IN "
                       "(SELECT rowid FROM watch_alerts WHERE time < ?1 ORDER BY time LIMIT ?2)");
        remove.bind(1, before).bind(2, maxRows).step();
        return static_cast<std::int64_t>(sqlite3_changes(db));
    } catch (const Failed& e) {
        return Result<std::int64_t>::failure(e.what());
    }
}

Result<void> deleteWatchAlertsOf(sqlite3* db, const std::string& guid, PlayerId player)
{
    try {
        Sql remove(db, "DELETE FROM watch_alerts WHERE (guid <> '' AND guid = ?1) OR "
                       "(guid = '' AND player IN (SELECT name FROM names WHERE player = ?2))");
        remove.bind(1, guid).bind(2, player).step();
        return {};
    } catch (const Failed& e) {
        return Result<void>::failure(e.what());
    }
}

} // namespace korvix::history
