#include "PollingEngine.h"

#include "core/RconQueries.h"
#include "core/StatusQuery.h"
#include "core/StatusReply.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"


namespace korvix {
namespace {

std::string num(int v)
{
    return std::to_string(v);
}

} // namespace

std::optional<int> sleepCommandMs(std::string_view line)
{
    if (line.substr(0, 5) != "sleep")
        return std::nullopt;
    const auto ms = decimalInt(line.substr(5, 9));
    return ms && *ms > 0 ? *ms : 0;
}

PollingEngine::PollingEngine(PlayerLookups lookups, PollTiming timing, TransferIndicator* indicator)
    : m_lookups(std::move(lookups)), m_timing(timing), m_indicator(indicator)
{
    m_lookups.cancel = &control.shutdown;
    for (auto& slot : pollslots)
        slot = kIdle;
}

PollingEngine::~PollingEngine()
{
    stop();
}

void PollingEngine::start(int workers)
{
    if (!m_threads.empty())
        return;
    control.shutdown = false;
    for (auto& slot : pollslots)
        slot = kIdle;
    for (int k = 0; k < workers && k < kSlots; ++k)
        m_threads.emplace_back([this, k] { workerLoop(k); });
}

void PollingEngine::stop()
{
    {
        std::lock_guard guard(m_stopLock);
        control.shutdown = true;
    }
    m_stopWake.notify_all();
    for (auto& t : m_threads) {
        if (t.joinable())
            t.join();
    }
    m_threads.clear();
}

bool PollingEngine::sleepFor(int ms)
{
    std::unique_lock lock(m_stopLock);
    return !m_stopWake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return control.shutdown.load(); });
}

void PollingEngine::publish(const ServerList& servers)
{
    std::vector<std::shared_ptr<Server>> list;
    list.reserve(servers.count());
    for (std::size_t i = 0; i < servers.count(); ++i)
        list.push_back(servers.at(i));
    std::lock_guard guard(m_listLock);
    m_servers = std::move(list);
}

std::shared_ptr<Server> PollingEngine::serverAt(int index) const
{
    std::lock_guard guard(m_listLock);
    if (index < 0 || index >= static_cast<int>(m_servers.size()))
        return nullptr;
    return m_servers[static_cast<std::size_t>(index)];
}

int PollingEngine::serverCount() const
{
    std::lock_guard guard(m_listLock);
    return static_cast<int>(m_servers.size());
}

void PollingEngine::queueCommand(int serverIndex, const std::string& line)
{
    try {
        const auto server = serverAt(serverIndex);
        if (!server)
            return;
        std::lock_guard guard(server->lock);
        if (!server->Prconpw.empty())
            server->commands.push_back(line);
    } catch (const std::exception& e) {
        trace::failure("cmdthread AddCommand", e.what());
    }
}

void PollingEngine::fillPollSlots(PollPolicy policy)
{
    if (policy == PollPolicy::None)
        return;
    for (auto& slot : pollslots)
        slot = kIdle;
    switch (policy) {
    case PollPolicy::AllVisible: {
        const auto entries = visibleservers.entries();
        for (std::size_t k = 0; k < entries.size() && k < kSlots - 1; ++k)
            pollslots[k] = decimalInt(entries[k]).value_or(kIdle);
        break;
    }
    case PollPolicy::SelectedOnly:
        pollslots[0] = control.SelectedIndex.load();
        break;
    case PollPolicy::TwoAtATime:
        pollslots[0] = control.SelectedIndex.load();
        pollslots[1] = kRotation;
        break;
    case PollPolicy::None:
        break;
    }
}

ExchangeContext PollingEngine::exchangeContext()
{
    ExchangeContext context;
    context.control = &control;
    context.timing = m_timing.exchange;
    return context;
}

void PollingEngine::workerLoop(int slot)
{
    UdpEndpoint endpoint(99999);
    endpoint.setCancelFlag(&control.shutdown);
    std::size_t cursor = 0;
    while (!control.shutdown) {
        // Counted as busy before the pause flag is read: once the flag is set and nobody is busy,
        // no datagram can leave any more.
        ++m_busy;
        if (pollingpaused) {
            --m_busy;
            sleepFor(m_timing.pausedSleepMs);
            continue;
        }
        int v = kIdle;
        try {
            v = pollslots[slot];
            if (v == kRotation)
                v = visibleservers.rotationChoice(cursor, control.SelectedIndex);
            if (v >= 0) {
                // Our own reference: the main thread may delete the server meanwhile.
                if (const auto server = serverAt(v))
                    pollCycle(endpoint, *server, v);
            }
        } catch (const std::exception& e) {
            trace::failure("getstatus ende", e.what());
        }
        --m_busy;
        if (v == kIdle)
            sleepFor(m_timing.idleSleepMs);
        const int pause = pollslots[slot] == kRotation ? m_timing.rotationSleepMs : m_timing.cycleSleepMs;
        sleepFor(pause + randomBelow(m_timing.cycleJitterMs));
        trace::line("thread while ende serverid:" + num(v));
    }
}

void PollingEngine::pollCycle(UdpEndpoint& endpoint, Server& server, int index)
{
    const ExchangeContext context = exchangeContext();
    const bool online = queryStatus(endpoint, server, index, context);
    {
        std::lock_guard guard(server.lock);
        server.online = online;
        if (!online) {
            server.maplistloaded = false;
            server.ping = 999;
            return;
        }
        trace::line("server online serverid:" + num(index) + " ping:" + num(server.ping));
        applyStatusVariables(server);
    }
    const bool newName = mergeStatusPlayers(server);
    bool pswrd = false;
    bool mapsLoaded = false;
    {
        std::lock_guard guard(server.lock);
        if (!server.pswrd)
            server.joinpassword.clear();
        if (server.Prconpw.empty())
            return;
        pswrd = server.pswrd;
        mapsLoaded = server.maplistloaded;
        if (!mapsLoaded)
            server.maplist.clear();
    }
    if (!mapsLoaded) {
        const bool loaded = fetchMapList(endpoint, server, index, server.maplist, context);
        std::lock_guard guard(server.lock);
        server.maplistloaded = loaded;
        server.lastslowquery = Clock::now();
    }
    bool askPassword = false;
    {
        std::lock_guard guard(server.lock);
        askPassword = pswrd && (server.joinpassword.empty() ||
                                Clock::now() - server.lastslowquery > m_timing.joinPasswordAge);
    }
    if (askPassword) {
        sleepFor(randomBelow(100));
        const std::string password = readVariable(endpoint, server, index, "g_password", context);
        std::lock_guard guard(server.lock);
        server.joinpassword = password;
        server.lastslowquery = Clock::now();
    }
    if (newName) {
        try {
            sleepFor(randomBelow(100));
            paceExchange(endpoint, server, index, context.timing);
            for (int attempt = 0; attempt < m_timing.statusAttempts && !control.shutdown; ++attempt) {
                if (Status(endpoint, server, index, context))
                    break;
                sleepFor(m_timing.statusRetryPauseMs + randomBelow(100));
                markExchanged(server);
            }
            markExchanged(server);
        } catch (const std::exception& e) {
            trace::failure("getstatus Execute3", e.what());
        }
        mergeRconPlayers(server, m_lookups);
    }
    sendQueuedCommands(endpoint);
}

void PollingEngine::sendQueuedCommands(UdpEndpoint& endpoint)
{
    try {
        control.abortflag = false;
        const int selected = control.SelectedIndex;
        const auto server = serverAt(selected);
        if (!server)
            return;
        std::deque<std::string> lines;
        {
            std::lock_guard guard(server->lock);
            lines.swap(server->commands);
        }
        const ExchangeContext context = exchangeContext();
        for (const auto& line : lines) {
            if (control.abortflag || control.shutdown)
                break;
            try {
                if (const auto ms = sleepCommandMs(line)) {
                    sleepFor(*ms);
                    continue;
                }
                if (m_indicator)
                    m_indicator->showTransferActive();
                sendRconCommand(endpoint, *server, selected, line, context);
                if (m_indicator)
                    m_indicator->hideTransferActive();
            } catch (const std::exception&) {
                // One failed line does not stop the next one.
            }
        }
    } catch (const std::exception& e) {
        trace::failure("cmdthread Execute0", e.what());
    }
}

} // namespace korvix
