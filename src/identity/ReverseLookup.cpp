#include "ReverseLookup.h"

#include "storage/Trace.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>

namespace korvix {
namespace {

// One lookup's answer, shared between the waiting caller and the service thread.
struct Pending
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string name;
};

// Cancellation is allowed only inside the name service: everywhere else a thread ends the normal way.
class CancellableSection
{
public:
    CancellableSection() { ::pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr); }
    ~CancellableSection() { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr); }
    CancellableSection(const CancellableSection&) = delete;
    CancellableSection& operator=(const CancellableSection&) = delete;
};

} // namespace

std::string systemReverseLookup(const std::string& address)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return "?";
    char host[NI_MAXHOST] = {};
    const int rc =
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    return rc == 0 ? host : "?";
}

struct ReverseLookupService::Worker
{
    std::thread thread;
    std::atomic<bool> inNameService{false};
};

ReverseLookupService::ReverseLookupService(NameResolver resolver, std::size_t threads)
    : m_resolver(std::move(resolver))
    , m_threadCount(std::max<std::size_t>(threads, 1))
{
}

ReverseLookupService::~ReverseLookupService()
{
    stop();
}

void ReverseLookupService::post(std::function<std::string()> job, std::function<void(const std::string&)> done)
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return;
    m_jobs.push_back({std::move(job), std::move(done)});
    // Threads are started on demand: most runs of the command-line tool never look a name up.
    if (m_workers.size() < m_threadCount) {
        auto worker = std::make_unique<Worker>();
        Worker& w = *worker;
        w.thread = std::thread([this, &w] { run(w); });
        m_workers.push_back(std::move(worker));
    }
    m_wake.notify_one();
}

std::string ReverseLookupService::lookup(std::string_view address, std::chrono::milliseconds timeout,
                                         const std::atomic<bool>* cancel)
{
    const std::string text(address);
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return "?";
    auto pending = std::make_shared<Pending>();
    post([resolver = m_resolver, text] { return resolver ? resolver(text) : std::string("?"); },
         [pending](const std::string& name) {
             std::lock_guard guard(pending->mutex);
             pending->name = name;
             pending->finished = true;
             pending->done.notify_all();
         });
    // Waited in slices so that the end of the program is noticed soon.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        const auto now = std::chrono::steady_clock::now();
        if ((cancel && cancel->load()) || now >= deadline)
            return "?";
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                return "?";
        }
        pending->done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                   std::chrono::milliseconds(20)));
    }
    return pending->name;
}

void ReverseLookupService::run(Worker& worker)
{
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Marked while the lock is held, so that stop() either sees it or is seen here.
            worker.inNameService = true;
        }
        std::string name = "?";
        try {
            {
                CancellableSection section;
                name = job.work();
            }
            worker.inNameService = false;
        } catch (const std::exception& e) {
            worker.inNameService = false;
            trace::failure("IPAddrToName", e.what());
        }
        if (job.done)
            job.done(name);
    }
}

void ReverseLookupService::stop()
{
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_jobs.clear();
        workers.swap(m_workers);
    }
    m_wake.notify_all();
    for (auto& worker : workers) {
        // A thread inside the name service would keep the join waiting for as long as that takes.
        if (worker->inNameService)
            ::pthread_cancel(worker->thread.native_handle());
        worker->thread.join();
    }
}

} // namespace korvix
