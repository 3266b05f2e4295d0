#pragma once

#include "core/PollingEngine.h"
#include "history/HistoryRecorder.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace korvix::history {

// The polling engine's link to the recorder: after every completed poll it queues the server's merged
// player set (and its state, for the five-minute samples). A set like the last one queued for the
// server costs only its fingerprint, taken under the server's lock without copying; the whole set
// goes again once the recorder's unchanged interval has passed. A server that did not answer gives a
// sample without players and leaves its players' sessions as the last set had them.
class PollHistoryFeed : public PollObserver
{
public:
    explicit PollHistoryFeed(HistoryRecorder& recorder) : m_recorder(recorder) { }

    // Any worker thread.
    void serverPolled(const Server& server) override;

    // The ping a sample of a server that did not answer carries, as the grid shows it.
    static constexpr int kOfflinePing = 999;

private:
    struct LastSet
    {
        std::uint64_t fingerprint = 0;
        Seconds queued = 0; // when the whole set was queued last
    };
    // True when the set with `fingerprint` need not be queued whole at `now`; notes a whole one.
    bool knownAlready(const std::string& server, std::uint64_t fingerprint, Seconds now);
    void noteQueued(const std::string& server, std::uint64_t fingerprint, Seconds now);

    HistoryRecorder& m_recorder;
    std::mutex m_lock;
    std::unordered_map<std::string, LastSet> m_lastSets;
};

} // namespace korvix::history
