#include "ReverseLookup.h"

#include "storage/Trace.h"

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

} // namespace

std::string IPAddrToName(std::string_view address, std::chrono::milliseconds timeout)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const std::string text(address);
    if (::inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1)
        return "?";
    auto pending = std::make_shared<Pending>();
    try {
        // getnameinfo has no timeout of its own; the caller waits only as long as it may.
        std::thread([pending, addr] {
            char host[NI_MAXHOST] = {};
            const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host,
                                         nullptr, 0, NI_NAMEREQD);
            std::lock_guard guard(pending->mutex);
            pending->name = rc == 0 ? host : "?";
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::exception& e) {
        trace::failure("IPAddrToName", e.what());
        return "?";
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, timeout, [&] { return pending->finished; }))
        return "?";
    return pending->name;
}

} // namespace korvix
