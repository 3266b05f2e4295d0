/*
 * Asks many game servers at once for their details over UDP and writes the replies into a shared
 * FoundServerList. start() deals the record indexes out to worker threads; each runs probe(),
 * which keeps a queue of outstanding requests on one socket and hands matching datagrams to
 * applyInfoResponse. Single rows are pinged on threads of their own. Atomic flags steer both:
 * m_stop ends new sends, m_abandon also cuts the workers' waits, and m_closing cuts those of the
 * pings, so that the destructor can join every thread.
 */
#include "ServerProbes.h"

#include "core/Exchange.h"
#include "core/UdpEndpoint.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <deque>

namespace korvix {

namespace {

constexpr std::string_view kInfoHeader = "\xFF\xFF\xFF\xFFinfoResponse";
constexpr std::string_view kGetinfo = "\xFF\xFF\xFF\xFFgetinfo xxx";
constexpr std::string_view kGetstatus = "\xFF\xFF\xFF\xFFgetstatus";
constexpr std::size_t kWindow = 99;

// Empty pieces are kept: "\mod\x" gives "", "mod" and "x". The pieces point into the caller's
// buffer, which must outlive them.
std::vector<std::string_view> splitPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto backslash = text.find('\\');
        pieces.push_back(text.substr(0, backslash));
        if (backslash == std::string_view::npos)
            return pieces;
        text.remove_prefix(backslash + 1);
    }
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

bool applyInfoResponse(std::string_view reply, FoundServer& record)
{
    if (!reply.starts_with(kInfoHeader))
        return false;
    record.answered = true;
    const auto mapname = reply.find("\\mapname\\");
    // The name begins 10 bytes after this offset, the length of "\hostname\": with the two keys at
    // 20 and 35 it is the five bytes from 30 to 34.
    const auto hostname = reply.find("\\hostname\\");
    // The window starts nine bytes before "\mapname\", or at the first byte.
    const std::size_t start = mapname == std::string_view::npos || mapname < 9 ? 0 : mapname - 9;
    // Without "\hostname\" there is no name, rather than whatever precedes "\mapname\".
    if (hostname != std::string_view::npos && mapname != std::string_view::npos && mapname > hostname + 10)
        record.hostname = std::string(reply.substr(hostname + 10, mapname - hostname - 10));
    else
        record.hostname.clear();

    // With "\mapname\" at offset 50 the window covers bytes 41 to 139. A shorter reply gives a
    // shorter window, and a value that crosses the end is cut there.
    const auto pieces = splitPieces(reply.substr(start, kWindow));
    // Stepping by one instead of two means that the pairing does not depend on where in a key or
    // value the window happens to begin.
    for (std::size_t j = 0; j + 1 < pieces.size(); ++j) {
        const std::string_view key = pieces[j];
        const std::string value(pieces[j + 1]);
        if (key == "mapname")
            record.mapname = value;
        else if (key == "sv_maxclients")
            record.maxclients = value;
        else if (key == "gametype")
            record.gametype = value;
        else if (key == "pure")
            record.pure = value;
        else if (key == "pswrd")
            record.pswrd = value;
        else if (key == "mod")
            record.mod = value;
        else if (key == "voice")
            record.voice = value;
        else if (lowerCase(key) == "clients")
            record.clients = value;
        else if (key == "maxPing")
            record.maxping = value;
        if (record.clients.empty())
            record.clients.assign(1, '0');
    }
    return true;
}

ServerProbes::ServerProbes(FoundServerList& list, ProbeTiming timing) : m_list(list), m_timing(timing)
{
}

ServerProbes::~ServerProbes()
{
    // The pings need a flag of their own, as stopAndWait() reaches only the workers. Both kinds
    // must be joined here: they use this object's members, and destroying a joinable std::thread
    // terminates the program.
    m_closing = true;
    m_abandon = true;
    stopAndWait();
    waitForPings();
}

void ServerProbes::waitForPings()
{
    // Holding the lock across the joins cannot deadlock, because a ping thread never takes it.
    std::lock_guard lock(m_pingLock);
    for (auto& ping : m_pings)
        ping.thread.join();
    m_pings.clear();
}

void ServerProbes::start(std::size_t count)
{
    // The flags may be cleared only after the earlier workers are joined, or one of them could
    // miss its stop and go on probing.
    stopAndWait();
    m_stop = false;
    m_abandon = false;
    std::vector<std::vector<std::size_t>> shares(kWorkers);
    for (std::size_t index = 0; index < count; ++index)
        shares[workerFor(index)].push_back(index);
    for (auto& share : shares) {
        if (share.empty())
            continue;
        // Counted here and not in the thread, so that running() cannot report false while a new
        // worker has yet to be scheduled.
        ++m_running;
        m_workers.emplace_back([this, mine = std::move(share)]() mutable { probe(std::move(mine)); });
    }
}

void ServerProbes::requestStop()
{
    m_stop = true;
}

void ServerProbes::stopAndWait()
{
    requestStop();
    m_abandon = true;
    wait();
}

void ServerProbes::wait()
{
    for (auto& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void ServerProbes::probe(std::vector<std::size_t> indexes)
{
    try {
        // Many servers asked at once from one socket: it hears anyone, and the list of probes in flight
        // decides which answers count.
        UdpEndpoint endpoint(9999, UdpEndpoint::Senders::Anyone);
        // A new refresh and the program's end do not wait for the probes under way.
        endpoint.setCancelFlag(&m_abandon);
        struct InFlight
        {
            std::size_t index;
            std::string ip;
            int port;
            std::int32_t deadline;
        };
        std::deque<InFlight> flying; // in the order sent, so the first has the earliest deadline
        std::size_t next = 0;
        for (;;) {
            // The limit is at least 1; with 0 nothing would be sent and the empty queue would end
            // the loop at once.
            while (!m_stop && next < indexes.size() &&
                   flying.size() < static_cast<std::size_t>(std::max(1, m_timing.maxInFlight))) {
                const std::size_t index = indexes[next++];
                std::string ip;
                std::string portText;
                // Cleared before the send, so that a server that stays silent is left as not
                // answered.
                if (!m_list.update(index, [&](FoundServer& record) {
                        record.answered = false;
                        ip = record.ip;
                        portText = record.port;
                    }))
                    continue;
                const int port = decimalInt(portText).value_or(0);
                if (!endpoint.setDestination(ip, port) || !endpoint.send(kGetinfo))
                    continue;
                flying.push_back({index, ip, port, monotonicMs() + m_timing.probeTimeoutMs});
            }
            // After requestStop() this ends the loop once the outstanding probes have answered or
            // expired; a cancelled endpoint ends it with probes still queued.
            if (flying.empty() || endpoint.cancelled())
                break;
            // A probe sent at 1000 with the default 6000 ms expires at 7000: at 5500 the receive
            // may wait 1500 ms, and at 7000 the probe is dropped.
            const std::int32_t wait = flying.front().deadline - monotonicMs();
            if (wait <= 0) {
                flying.pop_front();
                continue;
            }
            const auto datagram = endpoint.receive(wait);
            if (!datagram)
                continue;
            // Only the probed servers' own answers count; anything else is ignored.
            const auto from = std::find_if(flying.begin(), flying.end(), [&](const InFlight& probe) {
                return probe.port == datagram->port && probe.ip == datagram->address;
            });
            if (from == flying.end())
                continue;
            std::optional<FoundServer> answered;
            m_list.update(from->index, [&](FoundServer& record) {
                if (applyInfoResponse(datagram->bytes, record) && m_answered)
                    answered = record;
            });
            if (answered)
                m_answered(from->index, *answered);
            // One datagram settles one probe, even when applyInfoResponse refuses it. If two
            // records share an address, the second needs a datagram of its own.
            flying.erase(from);
        }
    } catch (const std::exception& e) {
        trace::failure("Tmasterthread", e.what());
    }
    // Reached after an exception too, which gives up the rest of this worker's share.
    --m_running;
}

void ServerProbes::ping(std::size_t position)
{
    joinFinishedPings();
    std::lock_guard lock(m_pingLock);
    // The list keeps this reference valid while other entries come and go. The lock covers the
    // assignment below, so that no one can see `done` and try to join before the thread handle is
    // stored.
    PingThread& ping = m_pings.emplace_back();
    ping.thread = std::thread([this, position, &ping] {
        runPing(position);
        ping.done = true;
    });
}

void ServerProbes::runPing(std::size_t position)
{
    try {
        const auto index = m_list.shownIndex(position);
        if (!index)
            return;
        const auto record = m_list.at(*index);
        if (!record)
            return;
        UdpEndpoint endpoint(9999);
        endpoint.setCancelFlag(&m_closing);
        const std::int32_t started = monotonicMs();
        std::string reply;
        // A failed destination or send leaves the reply empty and so counts like a timeout, "999"
        // and not answered; a reply after 87 ms gives "87".
        if (endpoint.setDestination(record->ip, decimalInt(record->port).value_or(0)) && endpoint.send(kGetstatus))
            reply = endpoint.receiveFromDestination(m_timing.pingTimeoutMs);
        const std::int32_t elapsed = monotonicMs() - started;
        // The row may show another record by now, or none.
        const auto now = m_list.shownIndex(position);
        // A wait cut short by closing also leaves the reply empty, and that must not be recorded
        // as a timeout.
        if (!now || m_closing)
            return;
        m_list.update(*now, [&](FoundServer& r) {
            r.ping = reply.empty() ? "999" : std::to_string(elapsed);
            r.answered = !reply.empty();
        });
    } catch (const std::exception& e) {
        trace::failure("Tpingthread", e.what());
    }
}

void ServerProbes::joinFinishedPings()
{
    std::lock_guard lock(m_pingLock);
    for (auto it = m_pings.begin(); it != m_pings.end();) {
        // `done` is the last thing the thread sets, so this join is brief; pings still waiting are
        // passed over.
        if (it->done) {
            it->thread.join();
            it = m_pings.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace korvix
