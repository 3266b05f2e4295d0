#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvix {

inline constexpr std::chrono::milliseconds kReverseLookupTimeout{4000};

// Asks the name service for the host name of a dotted IPv4 address; "?" when it has none.
using NameResolver = std::function<std::string(const std::string& address)>;

// The system's name service (getnameinfo with NI_NAMEREQD); blocks for as long as it takes.
std::string systemReverseLookup(const std::string& address);

// Reverse lookups on a few threads of its own, because the name service has no timeout and can hang
// for many seconds. Callers wait only as long as they may; the threads are joined when the service
// ends, and one stuck inside the name service is cancelled there first, so that the end of the
// program never waits for it.
class ReverseLookupService
{
public:
    explicit ReverseLookupService(NameResolver resolver = systemReverseLookup, std::size_t threads = 4);
    ~ReverseLookupService();
    ReverseLookupService(const ReverseLookupService&) = delete;
    ReverseLookupService& operator=(const ReverseLookupService&) = delete;

    // The host name of the dotted address, or "?" when there is none, the name service does not answer
    // within the timeout, `cancel` is set meanwhile, or the service ends.
    std::string lookup(std::string_view address, std::chrono::milliseconds timeout = kReverseLookupTimeout,
                       const std::atomic<bool>* cancel = nullptr);
    // Runs `job` (a blocking name lookup of the caller's) on a service thread and hands its answer to
    // `done` there; neither runs once the service has ended.
    void post(std::function<std::string()> job, std::function<void(const std::string&)> done);
    // Ends every wait and joins the threads.
    void stop();

private:
    struct Job
    {
        std::function<std::string()> work;
        std::function<void(const std::string&)> done;
    };
    struct Worker;
    void run(Worker& worker);

    NameResolver m_resolver;
    std::size_t m_threadCount;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

} // namespace korvix
