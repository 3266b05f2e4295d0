#pragma once

#include "updater/UpdateProcedure.h"

#include <chrono>
#include <cstdint>

namespace korvix::updater {

// HTTP through Qt Network. Each call waits in its own event loop, so it needs a thread with a Qt
// event dispatcher (the main thread of a Q*Application or a QThread). Bodies are handed on as they
// arrive and never held whole; redirects are followed only within the same origin.
class QtHttpClient : public HttpClient
{
public:
    // How slow a transfer may be: no byte for `readTimeout`, or fewer than `minimumBytes` in any
    // `window` of time, ends it. Keeps a server that trickles from holding the updater for ever.
    struct Pace
    {
        std::chrono::milliseconds readTimeout = kReadTimeout;
        std::chrono::milliseconds window{30000};
        std::uint64_t minimumBytes = 30 * 1024;
    };

    QtHttpClient() = default;
    explicit QtHttpClient(Pace pace) : m_pace(pace) { }

    Result<void> download(const std::string& url, std::uint64_t maxBytes,
                          const std::function<bool(std::string_view)>& piece) override;

private:
    Pace m_pace;
};

} // namespace korvix::updater
