#include "PollingEngine.h"

#include "core/RconQueries.h"
#include "core/StatusQuery.h"
#include "core/StatusReply.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"

#include <algorithm>
#include <tuple>

namespace korvix {
namespace {

std::string num(int v)
{
    return std::to_string(v);
}

} // namespace

PollingEngine::PollingEngine(PlayerLookups lookups, PollTiming timing, TransferIndicator* indicator)
    : m_lookups(std::move(lookups))
    , m_timing(timing)
    , m_indicator(indicator)
{
    // Replaces any cancel flag the caller set with the engine's own, so that stop() also ends the
    // provider lookups.
    m_lookups.cancel = &m_control.shutdown;
    for (auto& slot : m_pollSlots)
        slot = kIdle;
}

PollingEngine::~PollingEngine()
{
    // The workers use members of this object, so they must be joined before it goes away.
    stop();
}

void PollingEngine::start(int workers)
{
    // A second start changes nothing while workers exist. After stop() the list is empty, and the
    // engine can be started again.
    if (!m_threads.empty())
        return;
    m_control.shutdown = false;
    for (auto& slot : m_pollSlots)
        slot = kIdle;
    // Worker k serves slot k, so there can be no more workers than slots.
    for (int k = 0; k < workers && k < kSlots; ++k)
        m_threads.emplace_back([this, k] { workerLoop(k); });
}

void PollingEngine::stop()
{
    {
        // Set under the lock that sleepFor waits with. Otherwise a worker that has just tested the
        // flag, but does not wait yet, could miss the wake-up and sleep out its full time.
        std::lock_guard guard(m_stopLock);
        m_control.shutdown = true;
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
    // wait_for returns the flag's state, so the result is true after a full sleep and false when
    // shutdown cut it short. A negative time counts as 0.
    return !m_stopWake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                [this] { return m_control.shutdown.load(); });
}

void PollingEngine::publish(const ServerList& servers)
{
    // Built before the lock is taken, so workers looking up a server wait only for the exchange of
    // the lists.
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
    // An index may be older than the list: after a shorter list is published it can point past the
    // end, and callers must expect null.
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
        if (const auto server = serverAt(serverIndex))
            server->queueCommand(line);
    } catch (const std::exception& e) {
        trace::failure("cmdthread AddCommand", e.what());
    }
}

void PollingEngine::queueCommands(int serverIndex, const std::vector<std::string>& lines)
{
    try {
        if (const auto server = serverAt(serverIndex))
            server->queueCommands(lines);
    } catch (const std::exception& e) {
        trace::failure("cmdthread AddCommand", e.what());
    }
}

void PollingEngine::fillPollSlots(PollPolicy policy)
{
    if (policy == PollPolicy::None)
        return;
    // Slots the new policy does not fill would otherwise go on polling the servers of the old one.
    for (auto& slot : m_pollSlots)
        slot = kIdle;
    switch (policy) {
    case PollPolicy::AllVisible: {
        const auto entries = m_visible.entries();
        // The last slot stays idle under this policy, however many servers are visible. An entry
        // that is not a number leaves its slot idle too.
        for (std::size_t k = 0; k < entries.size() && k < kSlots - 1; ++k)
            m_pollSlots[k] = decimalInt(entries[k]).value_or(kIdle);
        break;
    }
    case PollPolicy::SelectedOnly:
        m_pollSlots[0] = m_control.selectedIndex.load();
        break;
    case PollPolicy::TwoAtATime:
        m_pollSlots[0] = m_control.selectedIndex.load();
        // The first worker stays with the selected server while the second goes through the
        // visible ones.
        m_pollSlots[1] = kRotation;
        break;
    case PollPolicy::None:
        break;
    }
}

ExchangeContext PollingEngine::exchangeContext()
{
    ExchangeContext context;
    context.control = &m_control;
    context.timing = m_timing.exchange;
    return context;
}

void PollingEngine::workerLoop(int slot)
{
    UdpEndpoint endpoint(99999);
    endpoint.setCancelFlag(&m_control.shutdown);
    // Belongs to this worker and outlives the single pass, as rotationChoice is given it each
    // time.
    std::size_t cursor = 0;
    while (!m_control.shutdown) {
        // Counted as busy before the pause flag is read: once the flag is set and nobody is busy,
        // no datagram can leave any more.
        ++m_busy;
        if (m_paused) {
            // Given back before the sleep, so that a paused worker does not count as busy.
            --m_busy;
            sleepFor(m_timing.pausedSleepMs);
            continue;
        }
        int v = kIdle;
        try {
            // Read anew in each pass, so a changed policy takes effect with the next cycle and not
            // in the middle of one.
            v = m_pollSlots[slot];
            if (v == kRotation)
                v = m_visible.rotationChoice(cursor, m_control.selectedIndex);
            if (v >= 0) {
                // Our own reference: the main thread may delete the server meanwhile.
                if (const auto server = serverAt(v))
                    pollCycle(endpoint, *server, v);
            }
        } catch (const std::exception& e) {
            trace::failure("getstatus ende", e.what());
        }
        // Stands behind the catch, so a cycle that throws is also counted off; otherwise the
        // engine would look busy for good.
        --m_busy;
        // An idle worker sleeps this time in addition to the pause below.
        if (v == kIdle)
            sleepFor(m_timing.idleSleepMs);
        const int pause = m_pollSlots[slot] == kRotation ? m_timing.rotationSleepMs : m_timing.cycleSleepMs;
        // The random part keeps the workers from falling into step with each other.
        sleepFor(pause + randomBelow(m_timing.cycleJitterMs));
        trace::line("thread while ende serverid:" + num(v));
    }
}

void PollingEngine::pollCycle(UdpEndpoint& endpoint, Server& server, int index)
{
    const ExchangeContext context = exchangeContext();
    const auto [ip, port, rcon] = server.read([](const ServerState& s) {
        return std::tuple(s.settings.ip, s.settings.port, !s.settings.rconPassword.empty());
    });
    StatusAnswer answer = fetchStatus(endpoint, ip, port, context.timing);
    trace::line(std::string(trace::words::kStatusDone) + num(index));
    const bool online = answer.answered;
    bool newName = false;
    bool passwordProtected = false;
    server.update([&](ServerState& s) {
        applyStatusAnswer(s.status, std::move(answer));
        s.status.online = online;
        if (!online) {
            s.status.mapListLoaded = false;
            s.status.ping = 999;
            return;
        }
        trace::line("server online serverid:" + num(index) + " ping:" + num(s.status.ping));
        applyStatusVariables(s);
        newName = mergeStatusPlayers(s.status);
        if (!s.status.passwordProtected)
            s.status.joinPassword.clear();
        passwordProtected = s.status.passwordProtected;
    });
    if (online && rcon)
        pollWithRcon(endpoint, server, index, passwordProtected, newName);
    if (m_observer)
        m_observer->serverPolled(server);
    if (online && rcon)
        sendQueuedCommands(endpoint);
}

void PollingEngine::pollWithRcon(UdpEndpoint& endpoint, Server& server, int index, bool passwordProtected, bool newName)
{
    const ExchangeContext context = exchangeContext();
    const bool mapsLoaded = server.read([](const ServerState& s) { return s.status.mapListLoaded; });
    if (!mapsLoaded) {
        std::vector<std::string> maps;
        // A failed fetch leaves the list marked as not loaded, so the next cycle with an answer
        // tries again.
        const bool loaded = fetchMapList(endpoint, server, index, maps, context);
        server.update([&](ServerState& s) {
            s.status.mapList = std::move(maps);
            s.status.mapListLoaded = loaded;
            s.status.lastSlowQuery = Clock::now();
        });
    }
    // An unknown password is asked for at once, a known one only when the last slow query is older
    // than the limit. Loading the map list sets the same time and so puts off the next reading of
    // a known password.
    const bool askPassword = passwordProtected && server.read([this](const ServerState& s) {
        return s.status.joinPassword.empty() || Clock::now() - s.status.lastSlowQuery > m_timing.joinPasswordAge;
    });
    if (askPassword) {
        sleepFor(randomBelow(100));
        std::string password = readVariable(endpoint, server, index, "g_password", context);
        server.update([&password](ServerState& s) {
            s.status.joinPassword = std::move(password);
            s.status.lastSlowQuery = Clock::now();
        });
    }
    // The rcon table is read only when the status merge found a new player or could not tell which
    // of several namesakes left.
    if (!newName)
        return;
    try {
        sleepFor(randomBelow(100));
        paceExchange(endpoint, server, index, context.timing);
        // The first success ends the attempts, and a shutdown starts no further one.
        for (int attempt = 0; attempt < m_timing.statusAttempts && !m_control.shutdown; ++attempt) {
            if (fetchRconStatus(endpoint, server, index, context))
                break;
            sleepFor(m_timing.statusRetryPauseMs + randomBelow(100));
            markExchanged(server);
        }
        markExchanged(server);
    } catch (const std::exception& e) {
        trace::failure("getstatus Execute3", e.what());
    }
    // Called with no lock held: it takes the server's lock itself and makes slow lookups in
    // between. It is also what gives a slot to rows the status merge appended without one.
    mergeRconPlayers(server, m_lookups);
}

void PollingEngine::sendQueuedCommands(UdpEndpoint& endpoint)
{
    try {
        // An abort applies to the batch being sent and is not carried over to the next one.
        m_control.abortFlag = false;
        // The queue goes to the server selected when it is taken, whatever is selected later.
        const int selected = m_control.selectedIndex;
        const auto server = serverAt(selected);
        if (!server)
            return;
        const std::deque<std::string> queued = server->takeCommands();
        CommandLineHooks hooks;
        // The result of the sleep is dropped; a shutdown during the pause shows in stopRequested.
        hooks.pause = [this](int ms) { sleepFor(ms); };
        hooks.stopRequested = [this] { return m_control.abortFlag || m_control.shutdown; };
        if (m_indicator) {
            hooks.sending = [this] { m_indicator->showTransferActive(); };
            hooks.sent = [this] { m_indicator->hideTransferActive(); };
            // Holds `server` by reference, which is sound because the hooks are used only while
            // this function runs.
            hooks.notSent =
                [this, &server](const HolderCheck& meant, const std::string& line, const HolderChange& change) {
                const ServerSettings settings = server->settings();
                m_indicator->lineNotSent(
                    {settings.ip + ':' + std::to_string(settings.port), settings.name, meant, line, change});
            };
        }
        // One failed line does not stop the next one: no accept hook.
        sendCommandLines(endpoint, *server, selected, {queued.begin(), queued.end()}, exchangeContext(), hooks);
        // A new join password is read back at the next cycle: a read earlier in this cycle, before
        // the "set" went out, still saw the old one and would otherwise stand for a whole minute.
        const bool passwordSet = std::any_of(
            queued.begin(), queued.end(), [](const std::string& line) { return line.starts_with("set g_password"); });
        if (passwordSet) {
            const auto age = m_timing.joinPasswordAge;
            // Set back by the full limit. The test in pollWithRcon asks for more than that age,
            // which holds as soon as the clock has moved on.
            server->update([age](ServerState& s) { s.status.lastSlowQuery = Clock::now() - age; });
        }
    } catch (const std::exception& e) {
        trace::failure("cmdthread Execute0", e.what());
    }
}

} // namespace korvix
