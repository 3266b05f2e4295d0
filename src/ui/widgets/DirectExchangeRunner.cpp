/*
 * Runs one blocking exchange at a time while the endpoint's idle hook handles events, up to 20 ms
 * per call. Those events can call back into this object before run() has returned. A nested run()
 * is then refused by m_running, and cancel() sets the flag behind cancelToken().
 */
#include "DirectExchangeRunner.h"

#include "storage/Trace.h"

#include <QCoreApplication>

namespace korvix {

DirectExchangeRunner::DirectExchangeRunner(Hooks hooks, std::size_t receiveBufferSize)
    : m_hooks(std::move(hooks))
    , m_endpoint(receiveBufferSize)
{
    m_endpoint.setIdleHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

std::optional<ExchangeReply> DirectExchangeRunner::run(const std::function<ExchangeReply(UdpEndpoint&)>& exchange,
                                                       BusyIndicator indicator)
{
    if (m_running)
        return std::nullopt;
    m_running = true;
    m_cancelled = false;
    const bool showIndicator = indicator == BusyIndicator::Shown;
    if (showIndicator && m_hooks.showBusy)
        m_hooks.showBusy();
    if (m_hooks.blockInput)
        m_hooks.blockInput(true);
    // The indicator is painted before the first wait.
    QCoreApplication::processEvents();
    ExchangeReply reply;
    try {
        // A std::exception from the exchange ends here, so the input block and the indicator below
        // are still undone. The caller gets a default-constructed reply; nullopt is kept for a
        // refused run.
        reply = exchange(m_endpoint);
    } catch (const std::exception& e) {
        trace::failure("DirectExchange", e.what());
    }
    if (m_hooks.blockInput)
        m_hooks.blockInput(false);
    if (showIndicator && m_hooks.hideBusy)
        m_hooks.hideBusy();
    m_running = false;
    return reply;
}

void DirectExchangeRunner::cancel()
{
    if (m_running)
        m_cancelled = true;
}

} // namespace korvix
