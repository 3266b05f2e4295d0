/*
 * Reverse and forward IPv4 lookups go through c-ares on one thread per service, started by the
 * first lookup that needs a query. A caller's request is answered on the spot from the cache where
 * possible; otherwise its callback joins a waiting list under the lookup's key, and the first
 * waiter also queues the query and wakes the thread through a pipe. The thread hands queued
 * queries to c-ares, polls its sockets together with the pipe, and c-ares reports back through
 * static callbacks that fill the cache and release the waiters. Queue, caches and waiting lists
 * share one mutex, which is released before a user callback runs. The blocking calls are the
 * asynchronous ones plus a shared wait object.
 */
#include "NameService.h"

#include "storage/Trace.h"

#include <ares.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace korvix {
namespace {

using Clock = std::chrono::steady_clock;

// The normal dotted form of an IPv4 address, or nullopt when the text is none.
std::optional<std::string> dottedAddress(std::string_view text)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    in_addr parsed{};
    if (::inet_pton(AF_INET, copy.c_str(), &parsed) != 1)
        return std::nullopt;
    // Written back from the parsed number, so that the cache and the waiting lists know each
    // address by one spelling.
    char normal[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &parsed, normal, sizeof normal);
    return std::string(normal);
}

void initLibrary()
{
    // Several services may start their threads at the same time, and the library's set-up must run
    // once for the whole process.
    static std::once_flag once;
    std::call_once(once, [] { ::ares_library_init(ARES_LIB_INIT_ALL); });
}

// Waits for one answer handed over from the service's thread.
template <typename T>
struct Awaited
{
    // Guards the fields below. The object is held by shared_ptr from both sides, because a caller
    // that gives up leaves while the callback may still come and store its answer.
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    T value{};
    std::string error;

    void set(T answer, std::string why = {})
    {
        std::lock_guard guard(mutex);
        value = std::move(answer);
        error = std::move(why);
        done = true;
        ready.notify_all();
    }

    // Whether the answer came before the deadline and before `cancel` was set; `idle` runs between
    // slices of the wait.
    bool wait(Clock::time_point deadline, const std::atomic<bool>* cancel, const std::function<void()>& idle)
    {
        // The loop tests `done` before the deadline, so an answer that arrived during the last
        // slice still counts even if the time is up by then.
        std::unique_lock lock(mutex);
        while (!done) {
            const auto now = Clock::now();
            if (now >= deadline || (cancel && cancel->load()))
                return false;
            // Nothing signals the condition when `cancel` is set, so it is looked at again after
            // at most 20 ms. With 5 ms left to the deadline the slice is 5 ms.
            ready.wait_for(lock, std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
            if (idle && !done) {
                // `idle` is the caller's code and may take long; with the mutex held, set() would
                // block the service's thread meanwhile. The loop's head looks at `done` again
                // afterwards.
                lock.unlock();
                idle();
                lock.lock();
            }
        }
        return true;
    }
};

} // namespace

struct NameService::Impl
{
    enum class Kind { Reverse, Forward };
    // What a c-ares callback gets back as its argument: the service and the key its waiters are
    // filed under.
    struct Query
    {
        Impl* impl;
        std::string key;
    };
    struct NameEntry
    {
        std::string name;
        // time_point::max() means for the session. An expired entry is not removed; the next
        // answer for the key overwrites it.
        Clock::time_point until;
    };
    struct AddressEntry
    {
        // Empty for a failed lookup, which is cached too, and then `error` is repeated to whoever
        // asks while the entry lasts.
        std::optional<std::string> address;
        std::string error;
        Clock::time_point until;
    };

    NameServiceOptions options;
    // Guards the queue, the waiting lists, both caches, `stopping` and the `thread` handle. It is
    // not recursive, so it must not be held while a callback or a c-ares call that may end in one
    // is running.
    mutable std::mutex lock;
    bool stopping = false;
    std::thread thread;
    // Read end, then write end. Set before the thread starts and closed after it is joined, so the
    // thread reads it without the lock. -1 stands for no pipe.
    int wake[2] = {-1, -1};
    std::deque<std::pair<Kind, std::string>> queue; // not yet handed to c-ares
    // A key is present exactly while its query is queued or under way; this is what merges equal
    // lookups.
    std::map<std::string, std::vector<NameCallback>> waitingNames;
    std::map<std::string, std::vector<AddressCallback>> waitingAddresses;
    std::map<std::string, NameEntry> names;
    std::map<std::string, AddressEntry> addresses;
    std::atomic<std::size_t> sent{0};

    // Under the lock: queues the first waiter's query and makes sure the thread runs.
    void submitLocked(Kind kind, const std::string& key)
    {
        queue.emplace_back(kind, key);
        if (!thread.joinable()) {
            // Non-blocking at both ends: a full pipe must not hold up a caller that has the lock,
            // and draining has to end when the pipe is empty.
            if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
                // Lookups still work without the pipe, but the thread notices new ones only when
                // its current poll ends, after about a second at most.
                wake[0] = wake[1] = -1;
                trace::failure("NameService", "no wake-up pipe");
            }
            thread = std::thread([this] { run(); });
        }
        if (wake[1] >= 0) {
            const char byte = 1;
            // A failed write to a full pipe does no harm, since the bytes already in it wake the
            // thread.
            [[maybe_unused]] const auto n = ::write(wake[1], &byte, 1);
        }
    }

    // Stores the answer if `until` is given, then calls everyone waiting for the key.
    void answerName(const std::string& key, const std::string& name, std::optional<Clock::time_point> until)
    {
        std::vector<NameCallback> callbacks;
        {
            // Caching and removing the waiting list are one step under the lock. A lookup arriving
            // just then either joins the list in time or finds the cached answer, and is never
            // left on a list nobody will answer.
            std::lock_guard guard(lock);
            if (until)
                names[key] = {name, *until};
            if (auto found = waitingNames.find(key); found != waitingNames.end()) {
                callbacks.swap(found->second);
                waitingNames.erase(found);
            }
        }
        // Called without the lock, so a callback may start another lookup on this service.
        for (const auto& callback : callbacks)
            callback(name);
    }

    // The forward counterpart of answerName, with the same order: cache and take the waiters under
    // the lock, call them after it.
    void answerAddress(const std::string& key, const std::optional<std::string>& address, const std::string& error,
                       std::optional<Clock::time_point> until)
    {
        std::vector<AddressCallback> callbacks;
        {
            std::lock_guard guard(lock);
            if (until)
                addresses[key] = {address, error, *until};
            if (auto found = waitingAddresses.find(key); found != waitingAddresses.end()) {
                callbacks.swap(found->second);
                waitingAddresses.erase(found);
            }
        }
        for (const auto& callback : callbacks)
            callback(address, error);
    }

    // Until when an answer with this status is kept; none for the answers of the service's end.
    std::optional<Clock::time_point> keepFor(int status, Clock::duration found, Clock::duration failed) const
    {
        if (status == ARES_ECANCELLED || status == ARES_EDESTRUCTION)
            return std::nullopt;
        const auto now = Clock::now();
        // Adding Duration::max() to the present time would overflow, so "forever" is mapped to the
        // largest time point instead.
        if (status == ARES_SUCCESS)
            return found == Clock::duration::max() ? Clock::time_point::max() : now + found;
        return now + failed;
    }

    // Called by c-ares once per reverse query, on the service's thread, possibly from within the
    // call that sent it.
    static void reverseDone(void* arg, int status, int timeouts, hostent* host)
    {
        // Takes back the Query that send() allocated, so it is freed on every path.
        std::unique_ptr<Query> query(static_cast<Query*>(arg));
        const bool found = status == ARES_SUCCESS && host && host->h_name && *host->h_name;
        const std::string name = found ? std::string(host->h_name) : std::string("?");
        // A name, and "there is none", stay for the session; a failure is asked again later. A server
        // that did not answer ends as "not found" too, told apart by its timeouts.
        const bool none =
            status == ARES_SUCCESS || ((status == ARES_ENOTFOUND || status == ARES_ENODATA) && timeouts == 0);
        // For example, "not found" with 0 timeouts is passed on as success and kept for the
        // session, while the same status after 1 timeout is kept only for `retryAfterFailure`. A
        // cancelled query keeps its own status and is not cached.
        query->impl->answerName(query->key, name,
                                query->impl->keepFor(none ? ARES_SUCCESS : status, Clock::duration::max(),
                                                     query->impl->options.retryAfterFailure));
    }

    // Takes the first IPv4 address of the result; the list belongs to this callback and is freed
    // here.
    static void forwardDone(void* arg, int status, int /*timeouts*/, ares_addrinfo* result)
    {
        std::unique_ptr<Query> query(static_cast<Query*>(arg));
        std::optional<std::string> address;
        if (status == ARES_SUCCESS && result) {
            for (const ares_addrinfo_node* node = result->nodes; node && !address; node = node->ai_next) {
                if (node->ai_family != AF_INET || !node->ai_addr)
                    continue;
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr, text, sizeof text);
                address = text;
            }
        }
        if (result)
            ::ares_freeaddrinfo(result);
        // A successful answer without an IPv4 address is treated as "no data", so that it gets an
        // error text and the short lifetime of a failure.
        const int effective = status == ARES_SUCCESS && !address ? ARES_ENODATA : status;
        const std::string error =
            address ? std::string() : "cannot resolve " + query->key + ": " + ::ares_strerror(effective);
        // A host name that does not resolve may soon (a typo mended, the network back): asked again
        // after a short while.
        Impl& impl = *query->impl;
        impl.answerAddress(query->key, address, error,
                           impl.keepFor(effective, impl.options.addressLifetime, std::chrono::seconds(30)));
    }

    // Runs on the service's thread without the lock, because c-ares may answer inside the call,
    // for instance from the hosts file, and the answer takes the lock.
    void send(ares_channel channel, Kind kind, const std::string& key)
    {
        ++sent;
        // Ownership passes to c-ares as the callback's argument and returns in reverseDone or
        // forwardDone.
        auto* query = new Query{this, key};
        if (kind == Kind::Reverse) {
            in_addr address{};
            ::inet_pton(AF_INET, key.c_str(), &address);
            ::ares_gethostbyaddr(channel, &address, sizeof address, AF_INET, &Impl::reverseDone, query);
        } else {
            ares_addrinfo_hints hints{};
            hints.ai_family = AF_INET;
            ::ares_getaddrinfo(channel, key.c_str(), nullptr, &hints, &Impl::forwardDone, query);
        }
    }

    // Whatever never reached c-ares gets its "none" when the service ends or cannot start.
    void answerUnsent()
    {
        std::deque<std::pair<Kind, std::string>> left;
        {
            std::lock_guard guard(lock);
            // Taken out in one go, since answering needs the lock again for each key.
            left.swap(queue);
        }
        for (const auto& [kind, key] : left) {
            if (kind == Kind::Reverse)
                answerName(key, "?", std::nullopt);
            else
                answerAddress(key, std::nullopt, "cannot resolve " + key + ": the name service ended", std::nullopt);
        }
    }

    // The thread's body: set up the channel, then send, poll and process until `stopping` is seen.
    void run()
    {
        initLibrary();
        ares_channel channel = nullptr;
        ares_options settings{};
        settings.timeout = options.attemptTimeoutMs;
        settings.tries = options.attempts;
        // "f" is the hosts file and "b" is DNS, tried in the order of the letters. The string is a
        // named variable because c-ares takes a plain char pointer to it.
        std::string lookups = options.hostsFile ? "fb" : "b";
        settings.lookups = lookups.data();
        int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS;
        int status = ::ares_init_options(&channel, &settings, mask);
        if (status == ARES_SUCCESS && !options.servers.empty())
            status = ::ares_set_servers_ports_csv(channel, options.servers.c_str());
        if (status != ARES_SUCCESS) {
            trace::failure("NameService", ::ares_strerror(status));
            if (channel)
                ::ares_destroy(channel);
            // Without a channel every lookup answers "none" at once, until the end.
            for (;;) {
                // Answering before looking at `stopping` means that queries queued up to the stop
                // are answered as well.
                answerUnsent();
                std::unique_lock guard(lock);
                if (stopping)
                    return;
                guard.unlock();
                pollfd pfd{wake[0], POLLIN, 0};
                ::poll(&pfd, 1, 1000);
                char drain[64];
                while (wake[0] >= 0 && ::read(wake[0], drain, sizeof drain) > 0) { }
            }
        }
        for (;;) {
            std::deque<std::pair<Kind, std::string>> batch;
            {
                std::lock_guard guard(lock);
                if (stopping)
                    break;
                // The pipe is drained before the queue is taken, and callers queue before they
                // write their byte. A query that comes after this swap therefore leaves a byte
                // that ends the next poll at once.
                batch.swap(queue);
            }
            for (const auto& [kind, key] : batch)
                send(channel, kind, key);

            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            const int bits = ::ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
            // The pipe is entry 0 and the sockets follow. poll ignores a negative descriptor, so a
            // missing pipe needs no special case.
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                short events = 0;
                if (ARES_GETSOCK_READABLE(bits, i))
                    events |= POLLIN;
                if (ARES_GETSOCK_WRITABLE(bits, i))
                    events |= POLLOUT;
                if (events)
                    fds.push_back({sockets[i], events, 0});
            }
            // ares_timeout returns the shorter of this second and the time to its next retry, so
            // the loop turns at least about once a second.
            timeval longest{1, 0};
            timeval wait{};
            const timeval* next = ::ares_timeout(channel, &longest, &wait);
            // The extra millisecond makes up for the cut-off microseconds: with 1.9 ms to go, 1 +
            // 1 = 2 ms are waited, where 1 ms would wake too early and find nothing due.
            const int ms = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000) + 1;
            const int ready = ::poll(fds.data(), fds.size(), ms);
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) { }
            }
            bool processed = false;
            for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
                const short got = fds[i].revents;
                if (!got)
                    continue;
                // An error or hang-up is passed as readable, so that c-ares touches the socket and
                // learns of it; ignored, it would make every following poll return at once.
                const bool readable = got & (POLLIN | POLLERR | POLLHUP);
                const bool writable = got & POLLOUT;
                ::ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                                  writable ? fds[i].fd : ARES_SOCKET_BAD);
                processed = true;
            }
            // Nothing came: c-ares counts its timeouts and resends or gives up.
            if (!processed)
                ::ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
        ::ares_cancel(channel);
        ::ares_destroy(channel);
        // Cancelling and destroying the channel has already answered what c-ares held, through the
        // usual callbacks. This covers what was queued after the last batch was taken.
        answerUnsent();
    }
};

NameService::NameService(NameServiceOptions options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
}

NameService::~NameService()
{
    stop();
}

NameService& NameService::shared()
{
    static NameService service;
    return service;
}

void NameService::reverse(std::string_view address, NameCallback done)
{
    const auto dotted = dottedAddress(address);
    if (!dotted) {
        done("?");
        return;
    }
    // One hold of the lock spans the stop test, the cache look-up and the joining of the waiting
    // list, so neither an answer nor the stop can slip in between.
    std::unique_lock guard(d->lock);
    if (d->stopping) {
        guard.unlock();
        done("?");
        return;
    }
    if (const auto cached = d->names.find(*dotted); cached != d->names.end() && Clock::now() < cached->second.until) {
        // Copied before unlocking, because the service's thread may overwrite the entry
        // afterwards.
        const std::string name = cached->second.name;
        guard.unlock();
        done(name);
        return;
    }
    auto& waiting = d->waitingNames[*dotted];
    waiting.push_back(std::move(done));
    // Equal lookups share one query.
    if (waiting.size() == 1)
        d->submitLocked(Impl::Kind::Reverse, *dotted);
}

std::string NameService::reverseName(std::string_view address, std::chrono::milliseconds timeout,
                                     const std::atomic<bool>* cancel)
{
    auto awaited = std::make_shared<Awaited<std::string>>();
    // The callback may run right here on the caller's thread, in which case the wait below returns
    // without sleeping.
    reverse(address, [awaited](const std::string& name) { awaited->set(name); });
    if (!awaited->wait(Clock::now() + timeout, cancel, {}))
        return "?";
    std::lock_guard guard(awaited->mutex);
    return awaited->value;
}

void NameService::resolve(std::string_view host, AddressCallback done)
{
    if (const auto dotted = dottedAddress(host)) {
        done(dotted, {});
        return;
    }
    const std::string key(host);
    // 253 characters is the longest host name DNS can carry; the error text shows just the first
    // 64.
    if (key.empty() || key.size() > 253) {
        done(std::nullopt, "cannot resolve \"" + key.substr(0, 64) + "\": no host name");
        return;
    }
    std::unique_lock guard(d->lock);
    if (d->stopping) {
        guard.unlock();
        done(std::nullopt, "cannot resolve " + key + ": the name service ended");
        return;
    }
    // A remembered failure is a hit too: for 30 seconds it returns its stored error without a new
    // query.
    if (const auto cached = d->addresses.find(key);
        cached != d->addresses.end() && Clock::now() < cached->second.until) {
        const auto entry = cached->second;
        guard.unlock();
        done(entry.address, entry.error);
        return;
    }
    // The key is the text as given, so two spellings that differ in case are looked up separately.
    auto& waiting = d->waitingAddresses[key];
    waiting.push_back(std::move(done));
    if (waiting.size() == 1)
        d->submitLocked(Impl::Kind::Forward, key);
}

std::optional<std::string> NameService::resolveHost(std::string_view host, std::chrono::milliseconds timeout,
                                                    const std::atomic<bool>* cancel, std::string* error,
                                                    const std::function<void()>& idle)
{
    auto awaited = std::make_shared<Awaited<std::optional<std::string>>>();
    resolve(host, [awaited](const std::optional<std::string>& address, const std::string& why) {
        awaited->set(address, why);
    });
    const auto deadline = Clock::now() + timeout;
    if (!awaited->wait(deadline, cancel, idle)) {
        // The wait tells only that it ended without an answer; the clock tells a passed deadline
        // from a cancel.
        if (error)
            *error = "cannot resolve " + std::string(host) + ": " +
                     (Clock::now() >= deadline ? "no answer in time" : "stopped");
        return std::nullopt;
    }
    std::lock_guard guard(awaited->mutex);
    if (!awaited->value && error)
        *error = awaited->error;
    return awaited->value;
}

void NameService::stop()
{
    std::thread thread;
    {
        std::lock_guard guard(d->lock);
        d->stopping = true;
        // Moving the handle out under the lock leaves nothing to join for a second stop(), such as
        // the destructor's after an explicit one. The join itself comes after the lock is
        // released, since the thread needs the lock to finish.
        thread.swap(d->thread);
        if (d->wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(d->wake[1], &byte, 1);
        }
    }
    if (thread.joinable())
        thread.join();
    d->answerUnsent();
    // Closed only after the join, as the thread polls and drains the read end until it ends.
    for (int& fd : d->wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

std::size_t NameService::queriesSent() const
{
    return d->sent.load();
}

} // namespace korvix
