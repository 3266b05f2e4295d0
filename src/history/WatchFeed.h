#pragma once

#include "core/PollingEngine.h"
#include "history/WatchMatcher.h"

#include <functional>
#include <vector>

namespace korvix::history {

// The polling engine hands each completed poll to one observer; this one passes it on to several
// (the history's recorder and the watch list), in order.
class PollObservers : public PollObserver
{
public:
    explicit PollObservers(std::vector<PollObserver*> observers) : m_observers(std::move(observers)) { }
    void serverPolled(const Server& server) override
    {
        for (PollObserver* observer : m_observers)
            observer->serverPolled(server);
    }

private:
    std::vector<PollObserver*> m_observers;
};

// The watch list's look at every completed poll: a watched player new on a server is handed to
// `arrived` (on the worker's thread; the receiver moves it where it is shown). A server that did not
// answer changes nothing: its players are not taken for gone.
class WatchFeed : public PollObserver
{
public:
    using Arrived = std::function<void(const std::string& server, const WatchTracker::Arrival& arrival)>;
    explicit WatchFeed(Arrived arrived) : m_arrived(std::move(arrived)) { }

    // Any worker thread.
    void serverPolled(const Server& server) override;

    WatchTracker& tracker() { return m_tracker; }
    const WatchTracker& tracker() const { return m_tracker; }

private:
    WatchTracker m_tracker;
    Arrived m_arrived;
};

} // namespace korvix::history
