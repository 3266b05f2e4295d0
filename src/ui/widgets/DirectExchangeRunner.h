#pragma once

#include "core/Exchange.h"
#include "core/UdpEndpoint.h"

#include <atomic>
#include <functional>
#include <optional>

namespace korvix {

// Runs the direct exchanges of a window (console, setting pages, dialogs, quick commands) on the
// window's own thread and endpoint: the busy indicator is shown, other input is blocked, and the
// window keeps repainting while the exchange waits, so that "Abbruch" can end its retries. Only one
// exchange runs at a time; this is the one place where events are processed inside a wait.
class DirectExchangeRunner
{
public:
    struct Hooks
    {
        std::function<void(bool blocked)> blockInput;
        std::function<void()> showBusy;
        std::function<void()> hideBusy;
    };

    // Some reads happen before their window opens and show no indicator; input is blocked all the same.
    enum class BusyIndicator { Shown, Hidden };

    explicit DirectExchangeRunner(Hooks hooks, std::size_t receiveBufferSize = 8192);
    DirectExchangeRunner(const DirectExchangeRunner&) = delete;
    DirectExchangeRunner& operator=(const DirectExchangeRunner&) = delete;

    bool isRunning() const { return m_running; }
    // Ends the running exchange's retries ("Abbruch"); nothing when none runs. Each run starts with a
    // fresh token, so a click never reaches the next exchange.
    void cancel();
    const std::atomic<bool>& cancelToken() const { return m_cancelled; }
    // Runs `exchange` with the runner's endpoint; nullopt when another exchange is running.
    std::optional<ExchangeReply> run(const std::function<ExchangeReply(UdpEndpoint&)>& exchange,
                                     BusyIndicator indicator = BusyIndicator::Shown);

private:
    Hooks m_hooks;
    UdpEndpoint m_endpoint;
    bool m_running = false;
    std::atomic<bool> m_cancelled{false};
};

} // namespace korvix
