#pragma once

#include "browser/FoundServers.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace korvix {

// Reads an "infoResponse" into the record: false (and the record untouched) for any other datagram.
// Only a 99-byte window around "\mapname\" is read, split at every "\", and every piece is tried as a
// key with the next piece as its value; the host name is the text between "\hostname\" and
// "\mapname\". A record that answered gets "0" players when the window names none.
bool applyInfoResponse(std::string_view reply, FoundServer& record);

struct ProbeTiming
{
    int probeTimeoutMs = 6000; // one getinfo
    int pingTimeoutMs = 999;   // one getstatus of the ping probe
    // Probes one worker keeps waiting at once, each with its own deadline, so that silent servers do
    // not queue up behind each other.
    int maxInFlight = 32;
};

// The probing of a refresh: 60 workers, the k-th found server going to worker k mod 60, each asking
// its servers for "getinfo" on its own endpoint and writing the answers into the list. Also the
// one-shot ping probes of single rows.
class ServerProbes
{
public:
    static constexpr std::size_t kWorkers = 60;

    explicit ServerProbes(FoundServerList& list, ProbeTiming timing = {});
    ~ServerProbes();
    ServerProbes(const ServerProbes&) = delete;
    ServerProbes& operator=(const ServerProbes&) = delete;

    // Called by the workers, from their threads, with each record that has just answered its probe.
    // Set before start().
    void setAnswerHook(std::function<void(std::size_t index, const FoundServer& record)> hook)
    {
        m_answered = std::move(hook);
    }
    // Probes the records 0 to count - 1 of the list. Workers of an earlier start must have ended.
    void start(std::size_t count);
    // No worker starts another server; probes under way finish (within their timeout).
    void requestStop();
    // Ends the probing at once for a new refresh: no further server, and the probes under way are
    // given up (their records are about to go); then waits for every worker.
    void stopAndWait();
    // Waits until every worker has gone through its list.
    void wait();
    // Some worker is still probing.
    bool running() const { return m_running.load() > 0; }
    // The worker a found server goes to.
    static std::size_t workerFor(std::size_t index) { return index % kWorkers; }

    // Pings the record shown at `position` of the list's shown records: "getstatus", up to the ping
    // timeout; the elapsed milliseconds (or "999") go to the record shown at that position then.
    void ping(std::size_t position);
    // Waits for the ping probes under way.
    void waitForPings();

private:
    void probe(std::vector<std::size_t> indexes);
    void runPing(std::size_t position);
    void joinFinishedPings();

    FoundServerList& m_list;
    ProbeTiming m_timing;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_abandon{false}; // waits of the workers end at once
    std::atomic<int> m_running{0};
    std::function<void(std::size_t, const FoundServer&)> m_answered;
    std::vector<std::thread> m_workers;

    struct PingThread
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::mutex m_pingLock;
    std::list<PingThread> m_pings;
    std::atomic<bool> m_closing{false};
};

} // namespace korvix
