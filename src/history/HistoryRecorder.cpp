#include "HistoryRecorder.h"

#include "storage/Trace.h"

#include <algorithm>
#include <limits>

namespace korvix::history {
namespace {

constexpr std::string_view kTraceWhere = "history";
constexpr Seconds kDay = 24 * 60 * 60;
// Action records per transaction when actions.log is indexed at start.
constexpr std::size_t kActionChunk = 1000;

bool sameSighting(const Sighting& a, const Sighting& b)
{
    return a.guid == b.guid && a.name == b.name && a.ip == b.ip && a.countryCode == b.countryCode &&
           a.provider == b.provider;
}

bool sameSet(const std::vector<Sighting>& a, const std::vector<Sighting>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameSighting);
}

} // namespace

HistoryRecorder::HistoryRecorder(std::unique_ptr<PlayerHistory> store, Options options, FailureNotice failed)
    : m_store(std::move(store))
    , m_options(std::move(options))
    , m_failureNotice(std::move(failed))
    , m_days(m_options.retentionDays)
{
    m_writer = std::thread([this] { writerLoop(); });
}

HistoryRecorder::HistoryRecorder(StoreOpener open, Options options, FailureNotice failed, OpenNotice opened)
    : m_options(std::move(options))
    , m_failureNotice(std::move(failed))
    , m_opener(std::move(open))
    , m_openNotice(std::move(opened))
    , m_days(m_options.retentionDays)
{
    m_writer = std::thread([this] { writerLoop(); });
}

HistoryRecorder::~HistoryRecorder()
{
    stop();
}

Seconds HistoryRecorder::now() const
{
    return m_options.clock ? m_options.clock() : secondsNow();
}

void HistoryRecorder::submit(ServerPlayers players)
{
    if (recording())
        push({std::move(players), std::nullopt, std::nullopt, std::nullopt});
}

void HistoryRecorder::submit(ServerSample sample)
{
    if (recording())
        push({std::nullopt, std::move(sample), std::nullopt, std::nullopt});
}

void HistoryRecorder::submit(ServerPlayers players, ServerSample sample)
{
    if (recording())
        push({std::move(players), std::move(sample), std::nullopt, std::nullopt});
}

void HistoryRecorder::submitUnchanged(std::string server, Seconds time, std::uint64_t fingerprint, ServerSample sample)
{
    if (recording())
        push({std::nullopt, std::move(sample), std::nullopt, Unchanged{std::move(server), time, fingerprint}});
}

void HistoryRecorder::submit(ActionRecord action)
{
    if (recording())
        push({std::nullopt, std::nullopt, std::move(action), std::nullopt});
}

void HistoryRecorder::push(Entry entry)
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return;
    if (m_queue.size() >= std::max<std::size_t>(m_options.queueCapacity, 1)) {
        m_queue.pop_front();
        ++m_counts.dropped;
    }
    m_queue.push_back(std::move(entry));
    ++m_counts.queued;
}

void HistoryRecorder::setRetentionDays(int days)
{
    if (m_days.exchange(std::max(days, 0)) == std::max(days, 0))
        return;
    {
        std::lock_guard guard(m_lock);
        m_pruneRequested = true;
    }
    m_wake.notify_all();
}

void HistoryRecorder::flush()
{
    {
        std::lock_guard guard(m_lock);
        m_flushRequested = true;
    }
    m_wake.notify_all();
}

HistoryRecorder::Counts HistoryRecorder::counts() const
{
    std::lock_guard guard(m_lock);
    return m_counts;
}

bool HistoryRecorder::waitForCounts(const std::function<bool(const Counts&)>& done,
                                    std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_countsChanged.wait_for(lock, timeout, [&] { return done(m_counts); });
}

void HistoryRecorder::stop()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_stopping)
            m_stopAt = std::chrono::steady_clock::now();
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

bool HistoryRecorder::openStore()
{
    if (!m_store && !openNewStore())
        return false;
    std::lock_guard guard(m_lock);
    m_counts.storeOpen = true;
    m_countsChanged.notify_all();
    return true;
}

bool HistoryRecorder::openNewStore()
{
    if (!m_opener) {
        markFailed();
        return false;
    }
    std::string notice;
    auto opened = m_opener(&notice);
    if (!notice.empty()) {
        trace::failure(kTraceWhere, notice);
        if (m_openNotice && opened)
            m_openNotice(true, notice);
    }
    if (!opened) {
        trace::failure(kTraceWhere, opened.error());
        markFailed();
        if (m_openNotice)
            m_openNotice(false, opened.error());
        return false;
    }
    m_store = std::move(*opened);
    return true;
}

void HistoryRecorder::writerLoop()
{
    if (openStore() && !m_options.actionLog.empty() && m_days.load() > 0) {
        if (auto indexed = m_store->actionLogIndexed())
            m_actionLogEnd = static_cast<std::uint64_t>(std::max<std::int64_t>(*indexed, 0));
        indexActionLog();
    }
    m_nextPrune = now() + m_options.firstPruneDelay;
    bool morePrune = false;
    for (;;) {
        std::deque<Entry> taken;
        {
            std::unique_lock lock(m_lock);
            if (!morePrune)
                m_wake.wait_for(lock, m_options.flushInterval,
                                [this] { return m_stopping || m_flushRequested || m_pruneRequested.load(); });
            if (m_stopping)
                break;
            m_flushRequested = false;
            if (m_pruneRequested.exchange(false))
                m_nextPrune = 0;
            const std::size_t n = std::min(m_queue.size(), std::max<std::size_t>(m_options.batchLimit, 1));
            taken.insert(taken.end(), std::make_move_iterator(m_queue.begin()),
                         std::make_move_iterator(m_queue.begin() + static_cast<std::ptrdiff_t>(n)));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (m_failed)
            continue;
        Writes writes;
        collect(taken, writes);
        const bool written = write(writes);
        if (!taken.empty()) {
            std::lock_guard guard(m_lock);
            m_counts.taken += taken.size();
            m_countsChanged.notify_all();
        }
        if (!written)
            continue;
        if (!m_options.actionLog.empty() && m_days.load() > 0 &&
            std::chrono::steady_clock::now() - m_actionLogRead >= m_options.actionLogInterval) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(m_options.actionLog, ec);
            if (!ec && size != m_actionLogEnd && !indexActionLog())
                continue;
        }
        morePrune = pruneStep();
    }

    // The end: one last write when it comes soon enough, the rest is dropped.
    std::deque<Entry> taken;
    bool inTime = false;
    {
        std::lock_guard guard(m_lock);
        inTime = std::chrono::steady_clock::now() - m_stopAt < m_options.endWait;
        const std::size_t n = inTime ? std::min(m_queue.size(), std::max<std::size_t>(m_options.batchLimit, 1)) : 0;
        taken.insert(taken.end(), std::make_move_iterator(m_queue.begin()),
                     std::make_move_iterator(m_queue.begin() + static_cast<std::ptrdiff_t>(n)));
        m_counts.dropped += m_queue.size() - n;
        m_queue.clear();
    }
    if (inTime && !m_failed) {
        Writes writes;
        collect(taken, writes);
        collectAllUnchanged(writes);
        write(writes);
    }
    // Closed here, on the thread that used it: closing writes the open sessions' last sightings.
    m_store.reset();
}

void HistoryRecorder::collect(std::deque<Entry>& taken, Writes& writes)
{
    if (m_days.load() <= 0)
        return;
    for (auto& entry : taken) {
        if (entry.players)
            collectPlayers(std::move(*entry.players), writes);
        if (entry.unchanged)
            collectUnchanged(*entry.unchanged, writes);
        if (entry.sample) {
            ServerMemory& memory = m_servers[entry.sample->server];
            if (!memory.sampled || entry.sample->time - memory.lastSample >= m_options.sampleInterval) {
                memory.sampled = true;
                memory.lastSample = entry.sample->time;
                writes.samples.push_back(std::move(*entry.sample));
            }
        }
        if (entry.action)
            writes.actions.push_back(std::move(*entry.action));
    }
}

void HistoryRecorder::collectPlayers(ServerPlayers players, Writes& writes)
{
    ServerMemory& memory = m_servers[players.server];
    const bool same = memory.handedOnce && sameSet(memory.lastHanded, players.players);
    if (same && players.time - memory.lastHandedTime < m_options.unchangedInterval) {
        memory.unchangedAt = players.time;
        return;
    }
    // The newest set that still had the players who are gone now: their sessions end at its time.
    if (!same && memory.unchangedAt)
        handLast(players.server, memory, *memory.unchangedAt, writes);
    memory.unchangedAt.reset();
    memory.lastHanded = players.players;
    memory.lastFingerprint = SetFingerprint::of(players.players);
    memory.lastHandedTime = players.time;
    memory.handedOnce = true;
    writes.players.push_back(std::move(players));
}

void HistoryRecorder::collectUnchanged(const Unchanged& unchanged, Writes& writes)
{
    const auto found = m_servers.find(unchanged.server);
    // A set the queue dropped left the writer with another one than the worker compared with: the
    // worker's next whole set puts that right.
    if (found == m_servers.end() || !found->second.handedOnce || found->second.lastFingerprint != unchanged.fingerprint)
        return;
    ServerMemory& memory = found->second;
    if (unchanged.time - memory.lastHandedTime < m_options.unchangedInterval) {
        memory.unchangedAt = unchanged.time;
        return;
    }
    handLast(unchanged.server, memory, unchanged.time, writes);
    memory.lastHandedTime = unchanged.time;
    memory.unchangedAt.reset();
}

void HistoryRecorder::handLast(const std::string& server, ServerMemory& memory, Seconds time, Writes& writes)
{
    writes.players.push_back({time, server, memory.lastHanded});
}

void HistoryRecorder::collectAllUnchanged(Writes& writes)
{
    for (auto& [server, memory] : m_servers) {
        if (memory.unchangedAt) {
            handLast(server, memory, *memory.unchangedAt, writes);
            memory.unchangedAt.reset();
        }
    }
}

bool HistoryRecorder::write(Writes& writes)
{
    if (writes.empty())
        return true;
    if (!writes.players.empty()) {
        if (!check(m_store->recordPlayers(writes.players)))
            return false;
        std::lock_guard guard(m_lock);
        ++m_counts.batches;
        m_counts.handed += writes.players.size();
        m_countsChanged.notify_all();
    }
    if (!writes.samples.empty()) {
        if (!check(m_store->recordSamples(writes.samples)))
            return false;
        std::lock_guard guard(m_lock);
        m_counts.samples += writes.samples.size();
        m_countsChanged.notify_all();
    }
    if (!writes.actions.empty()) {
        if (!check(m_store->recordActions(writes.actions)))
            return false;
        std::lock_guard guard(m_lock);
        m_counts.actions += writes.actions.size();
        m_countsChanged.notify_all();
    }
    return true;
}

bool HistoryRecorder::indexActionLog()
{
    m_actionLogRead = std::chrono::steady_clock::now();
    auto tail = ActionLog(m_options.actionLog).readFrom(m_actionLogEnd);
    if (!tail) {
        // The log's own trouble, not the store's: recording goes on without the old actions.
        trace::failure(kTraceWhere, tail.error());
        return true;
    }
    const auto* records = &tail->records;
    for (std::size_t at = 0; at < records->size(); at += kActionChunk) {
        const auto first = records->begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = records->begin() + static_cast<std::ptrdiff_t>(std::min(records->size(), at + kActionChunk));
        if (!check(m_store->recordActions({first, last})))
            return false;
        std::lock_guard guard(m_lock);
        m_counts.actions += static_cast<std::uint64_t>(last - first);
        m_countsChanged.notify_all();
    }
    if (tail->end != m_actionLogEnd) {
        if (!check(m_store->setActionLogIndexed(static_cast<std::int64_t>(tail->end))))
            return false;
        m_actionLogEnd = tail->end;
    }
    return true;
}

bool HistoryRecorder::pruneStep()
{
    if (m_failed)
        return false;
    const Seconds t = now();
    if (t < m_nextPrune)
        return false;
    const int days = m_days.load();
    const Seconds before = days <= 0 ? std::numeric_limits<Seconds>::max() : t - Seconds{days} * kDay;
    const auto pruned = m_store->prune(before, m_options.pruneStep);
    if (!pruned) {
        fail(pruned.error());
        return false;
    }
    {
        std::lock_guard guard(m_lock);
        m_counts.pruned += *pruned;
        m_countsChanged.notify_all();
    }
    if (*pruned >= m_options.pruneStep)
        return true;
    m_nextPrune = t + m_options.pruneInterval;
    return false;
}

bool HistoryRecorder::check(const Result<void>& result)
{
    if (result)
        return true;
    fail(result.error());
    return false;
}

void HistoryRecorder::markFailed()
{
    m_failed = true;
    std::lock_guard guard(m_lock);
    m_counts.failed = true;
    m_counts.dropped += m_queue.size();
    m_queue.clear();
    m_countsChanged.notify_all();
}

void HistoryRecorder::fail(const std::string& reason)
{
    if (m_failed)
        return;
    trace::failure(kTraceWhere, "recording stopped: " + reason);
    markFailed();
    if (m_failureNotice)
        m_failureNotice(reason);
}

void SetFingerprint::mix(const std::string& text)
{
    // FNV-1a over the length and the bytes, so that "ab"+"c" and "a"+"bc" differ.
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h = m_hash;
    for (std::size_t n = text.size(); n; n >>= 8)
        h = (h ^ (n & 0xff)) * kPrime;
    h = (h ^ 0xff) * kPrime;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * kPrime;
    m_hash = h;
}

void SetFingerprint::add(const std::string& guid, const std::string& name, const std::string& ip,
                         const std::string& countryCode, const std::string& provider)
{
    mix(guid);
    mix(name);
    mix(ip);
    mix(countryCode);
    mix(provider);
}

std::uint64_t SetFingerprint::of(const std::vector<Sighting>& players)
{
    SetFingerprint f;
    for (const auto& s : players)
        f.add(s);
    return f.value();
}

} // namespace korvix::history
