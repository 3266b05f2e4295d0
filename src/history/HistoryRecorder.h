#pragma once

#include "history/PlayerHistory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvix::history {

// Feeds the player history from the polling workers and the action log. The workers only queue what
// they saw; one writer thread of its own owns the store's connection and writes what is queued in one
// transaction per batch, so no poll ever waits for the disk. The queue is bounded: when the writer
// falls behind, the oldest entries go and are counted. The first failing write stops recording for
// the rest of the run and is told once.
class HistoryRecorder
{
public:
    struct Options
    {
        std::size_t queueCapacity = 4096;
        // Most entries taken into one transaction, so that one write (and the end) stays short.
        std::size_t batchLimit = 512;
        // How long what the workers queue may wait before the writer takes it.
        std::chrono::milliseconds flushInterval{1000};
        // A server's set that did not change is handed to the store again only after this long: the
        // store counts a sighting at most once a minute anyway.
        Seconds unchangedInterval = 60;
        // One sample per server in this time.
        Seconds sampleInterval = 300;
        // Retention: days kept (0: nothing is recorded and everything goes), the rows one pruning step
        // removes, and when pruning runs.
        int retentionDays = 90;
        std::int64_t pruneStep = 1000;
        Seconds pruneInterval = 24 * 60 * 60;
        Seconds firstPruneDelay = 60;
        // What the end still writes after being asked to stop; what is left after that is dropped.
        std::chrono::milliseconds endWait{1500};
        // actions.log, indexed when the writer starts and then read on whenever it has grown (the
        // command line logs into it too), at most this often; empty: none.
        std::filesystem::path actionLog;
        std::chrono::milliseconds actionLogInterval{10'000};
        // The current time; the system clock when not given.
        std::function<Seconds()> clock;
    };

    // Called once, on the writer's thread, when recording stops for good because the store failed;
    // the text is the store's reason.
    using FailureNotice = std::function<void(const std::string& reason)>;

    struct Counts
    {
        std::uint64_t queued = 0;  // entries taken from the workers and the action log
        std::uint64_t dropped = 0; // entries lost to a full queue or to the end
        std::uint64_t taken = 0;   // entries the writer has dealt with
        std::uint64_t batches = 0; // transactions of players written
        std::uint64_t handed = 0;  // server sets handed to the store
        std::uint64_t samples = 0; // samples handed to the store
        std::uint64_t actions = 0; // action records handed to the store
        std::int64_t pruned = 0;   // rows the pruning removed
        bool failed = false;
        bool storeOpen = false; // the writer has its store; its files are in the folder
    };

    // Opens the store, on the writer's thread so that a long check of a big file never holds up the
    // program's start; `notice` receives what the user is to be told about the file (a damaged one
    // that was moved aside).
    using StoreOpener = std::function<Result<std::unique_ptr<PlayerHistory>>(std::string* notice)>;
    // Called on the writer's thread, at most once each: the store could not be opened (`opened`
    // false, nothing is recorded in this run), or it was opened with a notice about its file.
    using OpenNotice = std::function<void(bool opened, const std::string& text)>;

    // Starts the writer thread, which owns `store` from now on.
    HistoryRecorder(std::unique_ptr<PlayerHistory> store, Options options, FailureNotice failed = {});
    // Starts the writer thread, which opens the store first; what is submitted meanwhile waits in
    // the queue.
    HistoryRecorder(StoreOpener open, Options options, FailureNotice failed = {}, OpenNotice opened = {});
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Any thread; never waits for the store. The set is a server's whole current player set.
    void submit(ServerPlayers players);
    // A server's state at a poll; kept when the server's last sample is old enough.
    void submit(ServerSample sample);
    // Both of one poll, as one entry.
    void submit(ServerPlayers players, ServerSample sample);
    // A poll that found the same set as the last one submitted for the server, told by its
    // fingerprint instead of a copy; with the sample of the poll.
    void submitUnchanged(std::string server, Seconds time, std::uint64_t fingerprint, ServerSample sample);
    void submit(ActionRecord action);

    const Options& options() const { return m_options; }

    // Any thread: the writer takes what is queued now instead of at its next interval.
    void flush();

    // Any thread: a new retention; pruning follows soon.
    void setRetentionDays(int days);
    int retentionDays() const { return m_days.load(); }
    bool recording() const { return !m_failed.load() && m_days.load() > 0; }

    // Ends the writer: at most one more write of what is queued, within the end's wait, then the rest
    // is dropped. Waits only for the store's call that is running. Idempotent.
    void stop();

    Counts counts() const;
    // Waits until `done` holds for the counts, or the timeout passes; false then. For tests and
    // benchmarks that must know what has been written.
    bool waitForCounts(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const;

    // The current time in the store's unit, by the options' clock.
    Seconds now() const;

private:
    struct Unchanged
    {
        std::string server;
        Seconds time = 0;
        std::uint64_t fingerprint = 0;
    };
    struct Entry
    {
        std::optional<ServerPlayers> players;
        std::optional<ServerSample> sample;
        std::optional<ActionRecord> action;
        std::optional<Unchanged> unchanged;
    };
    // What the writer remembers of a server between batches.
    struct ServerMemory
    {
        std::vector<Sighting> lastHanded;
        std::uint64_t lastFingerprint = 0;
        Seconds lastHandedTime = 0;
        bool handedOnce = false;
        std::optional<Seconds> unchangedAt; // the newest poll that found lastHanded again, not handed yet
        Seconds lastSample = 0;
        bool sampled = false;
    };
    struct Writes
    {
        std::vector<ServerPlayers> players;
        std::vector<ServerSample> samples;
        std::vector<ActionRecord> actions;
        bool empty() const { return players.empty() && samples.empty() && actions.empty(); }
    };

    void push(Entry entry);
    void writerLoop();
    // Sorts the taken entries into what goes to the store now.
    void collect(std::deque<Entry>& taken, Writes& writes);
    void collectPlayers(ServerPlayers players, Writes& writes);
    void collectUnchanged(const Unchanged& unchanged, Writes& writes);
    void collectAllUnchanged(Writes& writes);
    void handLast(const std::string& server, ServerMemory& memory, Seconds time, Writes& writes);
    bool write(Writes& writes);
    bool indexActionLog();
    // One pruning step when one is due; true when more is left to prune.
    bool pruneStep();
    bool check(const Result<void>& result);
    void fail(const std::string& reason);
    // Recording ends: the queue is dropped and nothing more is taken.
    void markFailed();
    bool openStore();
    bool openNewStore();

    std::unique_ptr<PlayerHistory> m_store;
    const Options m_options;
    FailureNotice m_failureNotice;
    StoreOpener m_opener;
    OpenNotice m_openNotice;

    std::atomic<int> m_days;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_pruneRequested{false};
    bool m_flushRequested = false;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    mutable std::condition_variable m_countsChanged;
    std::deque<Entry> m_queue;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stopAt;
    Counts m_counts;

    // The writer's own.
    std::map<std::string, ServerMemory> m_servers;
    Seconds m_nextPrune = 0;
    // Where the indexing of the action log has come to, and when it last looked.
    std::uint64_t m_actionLogEnd = 0;
    std::chrono::steady_clock::time_point m_actionLogRead{};

    std::thread m_writer;
};

// Tells two player sets apart without keeping either: what the workers compare under the server's lock.
class SetFingerprint
{
public:
    void add(const std::string& guid, const std::string& name, const std::string& ip, const std::string& countryCode,
             const std::string& provider);
    void add(const Sighting& s) { add(s.guid, s.name, s.ip, s.countryCode, s.provider); }
    std::uint64_t value() const { return m_hash; }
    static std::uint64_t of(const std::vector<Sighting>& players);

private:
    void mix(const std::string& text);
    std::uint64_t m_hash = 14695981039346656037ull;
};

} // namespace korvix::history
