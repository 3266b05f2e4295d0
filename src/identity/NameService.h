#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

inline constexpr std::chrono::milliseconds kReverseLookupTimeout{4000};
inline constexpr std::chrono::milliseconds kHostLookupTimeout{10000};

struct NameServiceOptions
{
    // "host:port,host:port" of the DNS servers to ask; empty for the system's (resolv.conf).
    std::string servers;
    // Whether /etc/hosts answers before the DNS servers are asked.
    bool hostsFile = true;
    int attemptTimeoutMs = 2000;
    int attempts = 2;
    // A lookup that timed out or failed is answered from the cache for this long before it is asked
    // again; a found name, and "there is none", stay for the session.
    std::chrono::milliseconds retryAfterFailure{std::chrono::minutes(5)};
    // How long a host name's address is taken from the cache.
    std::chrono::milliseconds addressLifetime{std::chrono::minutes(5)};
};

// Name lookups with real timeouts, through c-ares on one thread of the service's own that never blocks
// inside the name service: reverse lookups (the provider column) and host names (servers, masters).
// Ending the service cancels what is pending (ares_cancel) and joins its thread at once; no thread is
// ever cancelled. Callers wait only as long as they may, or take the answer asynchronously.
class NameService
{
public:
    explicit NameService(NameServiceOptions options = {});
    ~NameService();
    NameService(const NameService&) = delete;
    NameService& operator=(const NameService&) = delete;

    // The program's one service for host names, ended when the program ends.
    static NameService& shared();

    using NameCallback = std::function<void(const std::string& name)>;
    using AddressCallback = std::function<void(const std::optional<std::string>& address, const std::string& error)>;

    // The host name of a dotted IPv4 address, "?" when it has none, the lookup failed or timed out, or
    // the service ended. `done` runs on the service's thread, or at once on the caller's when the
    // answer is known (cached, no address, service ended).
    void reverse(std::string_view address, NameCallback done);
    // The same, waited for at most `timeout`, or until `cancel` is set or the service ends.
    std::string reverseName(std::string_view address, std::chrono::milliseconds timeout = kReverseLookupTimeout,
                            const std::atomic<bool>* cancel = nullptr);

    // The dotted IPv4 address of a host name (a dotted address answers itself at once).
    void resolve(std::string_view host, AddressCallback done);
    // The same, waited for at most `timeout`, or until `cancel` is set; `idle` runs every few tens of
    // milliseconds meanwhile (a window's painting). `error` says why there is none.
    std::optional<std::string> resolveHost(std::string_view host,
                                           std::chrono::milliseconds timeout = kHostLookupTimeout,
                                           const std::atomic<bool>* cancel = nullptr, std::string* error = nullptr,
                                           const std::function<void()>& idle = {});

    // Cancels every pending lookup (their callbacks get "?" or no address) and joins the thread.
    void stop();
    // Queries handed to c-ares so far: the cache's and the merging of equal lookups' effect.
    std::size_t queriesSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace korvix
