#pragma once

#include "history/WatchFeed.h"
#include "history/WatchList.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korvix::history {

// The watch list for the running program: a thread of its own reads the list from the store (again
// whenever it changed, also by the command line), and writes the alert log, so that neither the
// polling workers nor the windows wait for the file. The polling workers match through feed().
class WatchService
{
public:
    // Opens the list in the store; called on the service's thread.
    using Opener = std::function<Result<std::unique_ptr<WatchList>>()>;
    // Waits until the store may be opened (its writer has checked it); false: there is none this run,
    // or `stopRequested` said the service is ending meanwhile.
    using Ready = std::function<bool(const std::function<bool()>& stopRequested)>;
    // A watched player appeared: on the polling worker's thread; the receiver moves it to where it is
    // shown. `entry` is the oldest entry he matched.
    using Alerted =
        std::function<void(const std::string& server, const WatchEntry& entry, const WatchedPlayer& player)>;
    // The time of an alert, in the store's unit.
    using Clock = std::function<Seconds()>;

    WatchService(Opener open, Ready ready, Alerted alerted, Clock clock,
                 std::chrono::milliseconds checkInterval = std::chrono::seconds(5));
    ~WatchService();
    WatchService(const WatchService&) = delete;
    WatchService& operator=(const WatchService&) = delete;

    PollObserver& feed() { return m_feed; }
    // Any thread: the list as it was read last (null before the first reading).
    std::shared_ptr<const WatchMatcher> matcher() const { return m_feed.tracker().matcher(); }
    // Any thread: read the list again now, after this program changed it.
    void reload();
    // How often the list has been read, and how many alerts are in the log; for tests, which wait
    // for them.
    struct Counts
    {
        std::uint64_t loads = 0;
        std::uint64_t alertsLogged = 0;
        bool failed = false; // no store could be opened
    };
    Counts counts() const;
    bool waitForCounts(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const;
    // Ends the thread after the alerts queued so far are logged. Idempotent.
    void stop();

private:
    void arrived(const std::string& server, const WatchTracker::Arrival& arrival);
    void run();
    // Reads the list when it changed since the last reading; false on a failed read.
    bool readList(WatchList& list);

    Opener m_open;
    Ready m_ready;
    Alerted m_alerted;
    Clock m_clock;
    std::chrono::milliseconds m_checkInterval;
    WatchFeed m_feed;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_wake;
    std::deque<WatchAlert> m_queue;
    bool m_reload = true;
    bool m_stopping = false;
    Counts m_counts;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_mark; // of the list as read last
    std::thread m_thread;
};

} // namespace korvix::history
