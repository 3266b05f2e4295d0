#include "ReverseLookup.h"

#include "storage/Trace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>

namespace korvix {
namespace {

struct Pending
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string name;
};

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

} // namespace

std::string reverseLookup(std::string_view address, std::chrono::milliseconds timeout, const std::atomic<bool>* cancel,
                         NameResolver resolver)
{
    const std::string text(address);
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return "?";
    if (!resolver)
        resolver = systemReverseLookup;
    auto pending = std::make_shared<Pending>();
    try {
        // getnameinfo has no timeout of its own; the caller waits only as long as it may.
        std::thread([pending, text, resolver = std::move(resolver)] {
            std::string name = resolver(text);
            std::lock_guard guard(pending->mutex);
            pending->name = std::move(name);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::exception& e) {
        trace::failure("IPAddrToName", e.what());
        return "?";
    }
    // Waited in slices so that the end of the program is noticed soon.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        if ((cancel && cancel->load()) || std::chrono::steady_clock::now() >= deadline)
            return "?";
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                                         std::chrono::milliseconds(20));
        pending->done.wait_for(lock, slice);
    }
    return pending->name;
}

} // namespace korvix
