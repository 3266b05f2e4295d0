#include "history/WatchService.h"

#include "storage/Trace.h"

namespace korvix::history {

namespace {
constexpr const char* kTraceWhere = "watchList";
}

WatchService::WatchService(Opener open, Ready ready, Alerted alerted, Clock clock,
                           std::chrono::milliseconds checkInterval)
    : m_open(std::move(open))
    , m_ready(std::move(ready))
    , m_alerted(std::move(alerted))
    , m_clock(std::move(clock))
    , m_checkInterval(checkInterval)
    , m_feed([this](const std::string& server, const WatchTracker::Arrival& arrival) { arrived(server, arrival); })
{
    m_thread = std::thread([this] { run(); });
}

WatchService::~WatchService()
{
    stop();
}

void WatchService::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WatchService::reload()
{
    {
        std::lock_guard guard(m_lock);
        m_reload = true;
    }
    m_wake.notify_all();
}

WatchService::Counts WatchService::counts() const
{
    std::lock_guard guard(m_lock);
    return m_counts;
}

bool WatchService::waitForCounts(const std::function<bool(const Counts&)>& done,
                                 std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_wake.wait_for(guard, timeout, [&] { return done(m_counts); });
}

void WatchService::arrived(const std::string& server, const WatchTracker::Arrival& arrival)
{
    const auto matcher = m_feed.tracker().matcher();
    const WatchEntry* entry = matcher ? matcher->entry(arrival.entry) : nullptr;
    if (!entry)
        return;
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back({m_clock(), entry->id, arrival.player.name, arrival.player.guid, arrival.player.ip, server});
    }
    m_wake.notify_all();
    if (m_alerted)
        m_alerted(server, *entry, arrival.player);
}

bool WatchService::readList(WatchList& list)
{
    auto mark = list.entriesMark();
    if (!mark) {
        trace::failure(kTraceWhere, mark.error());
        return false;
    }
    {
        std::lock_guard guard(m_lock);
        if (m_mark == *mark && m_counts.loads > 0)
            return true;
    }
    auto entries = list.entries();
    if (!entries) {
        trace::failure(kTraceWhere, entries.error());
        return false;
    }
    m_feed.tracker().setMatcher(std::make_shared<WatchMatcher>(*entries));
    {
        std::lock_guard guard(m_lock);
        m_mark = *mark;
        ++m_counts.loads;
    }
    m_wake.notify_all();
    return true;
}

void WatchService::run()
{
    const auto failed = [this] {
        {
            std::lock_guard guard(m_lock);
            m_counts.failed = true;
        }
        m_wake.notify_all();
    };
    const auto stopRequested = [this] {
        std::lock_guard guard(m_lock);
        return m_stopping;
    };
    if (m_ready && !m_ready(stopRequested)) {
        failed();
        return;
    }
    auto opened = m_open();
    if (!opened) {
        trace::failure(kTraceWhere, opened.error());
        failed();
        return;
    }
    std::unique_ptr<WatchList> list = std::move(opened).value();
    std::unique_lock guard(m_lock);
    for (;;) {
        std::deque<WatchAlert> alerts;
        alerts.swap(m_queue);
        const bool stopping = m_stopping;
        m_reload = false;
        guard.unlock();
        // The list is looked at every interval: the command line may have changed it.
        if (!stopping)
            (void)readList(*list);
        std::uint64_t logged = 0;
        for (const WatchAlert& alert : alerts) {
            if (auto done = list->appendAlert(alert); !done)
                trace::failure(kTraceWhere, done.error());
            else
                ++logged;
        }
        guard.lock();
        m_counts.alertsLogged += logged;
        if (logged > 0)
            m_wake.notify_all();
        if (stopping && m_queue.empty())
            return;
        m_wake.wait_for(guard, m_checkInterval, [this] { return m_stopping || m_reload || !m_queue.empty(); });
    }
}

} // namespace korvix::history
