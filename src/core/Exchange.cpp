/*
 * Runs request and reply exchanges with a game server over UDP. The public send functions all end
 * in one private routine, which checks the server's state, waits out the pacing time, then sends
 * and listens until a reply comes, the attempts run out or an abort is seen. The time of the last
 * exchange is kept in the server's status, so pacing holds across callers that share the server.
 * Callers that collect longer replies use the same pacing, pause and abort steps, and receiveRest
 * for the further datagrams.
 */
#include "Exchange.h"

#include "storage/Trace.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace korvix {
namespace {

constexpr std::string_view kOob = "\xFF\xFF\xFF\xFF";

// Sleeps, keeping a user interface that drives the endpoint alive.
void pause(UdpEndpoint& endpoint, int ms)
{
    if (ms <= 0)
        return;
    const auto& idle = endpoint.idleHook();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Waits in slices of at most 20 ms, so the idle hook runs regularly and a cancelled endpoint
    // ends the wait early.
    while (std::chrono::steady_clock::now() < deadline && !endpoint.cancelled()) {
        if (idle)
            idle();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The idle hook may have used up the remaining time; a negative duration makes sleep_for
        // return at once.
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
}

// A copy of what one exchange needs, taken in a single read, so every attempt uses the same
// address and password even if the settings change meanwhile.
struct Target
{
    std::string ip;
    int port = 0;
    std::string rconpw;
    bool online = false;
};

Target readTarget(const Server& server)
{
    return server.read([](const ServerState& s) {
        return Target{s.settings.ip, s.settings.port, s.settings.rconPassword, s.status.online};
    });
}

ExchangeReply exchange(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view text, bool rcon,
                       const ExchangeContext& context, const ReplyReceiver& receive)
{
    const ExchangeTiming& t = context.timing;
    ExchangeReply result;
    try {
        trace::line("UDPa " + std::to_string(serverIndex));
        const Target target = readTarget(server);
        // Checked before the password, so an offline server without one reports Offline.
        if (!target.online) {
            result.outcome = ExchangeOutcome::Offline;
            return result;
        }
        if (rcon && target.rconpw.empty()) {
            result.outcome = ExchangeOutcome::NoPassword;
            return result;
        }
        trace::line("UDPb " + std::to_string(serverIndex));
        // Full pacing applies once, before the first attempt; later attempts are separated by the
        // retry pause only.
        paceExchange(endpoint, server, serverIndex, t);
        // Only the command's first word: its arguments may be a password ("set g_password x"), and
        // the server takes a tab or a line end between them as well as a blank.
        trace::line("UDP: " + std::to_string(serverIndex) +
                    " MSG: " + std::string(text.substr(0, text.find_first_of(" \t\r\n\v\f"))));
        const std::string datagram = rcon ? rconDatagram(target.rconpw, text) : std::string(kOob) + std::string(text);
        // A prefix test, so "map_restart" gets the long timeout as well as "map x": 20000 ms
        // instead of 2000 with the defaults.
        const int timeout = text.substr(0, 3) == "map" ? t.mapReplyTimeoutMs : t.replyTimeoutMs;
        // The limit is tested after an attempt, so at least one is made unless an abort comes
        // first. With maxAttempts 22, attempt runs from 0 to 21 and no pause follows the last.
        for (int attempt = 0;; ++attempt) {
            if (abortRequested(context, serverIndex)) {
                result.outcome = ExchangeOutcome::Aborted;
                break;
            }
            // The destination is set only when the endpoint does not have it yet. A failed set or
            // send leaves the text empty and counts as an unanswered attempt, without waiting for
            // the reply timeout.
            if (!endpoint.hasDestination(target.ip, target.port) && !endpoint.setDestination(target.ip, target.port)) {
                trace::failure("getstatus SendUDPCMD2", endpoint.lastError());
            } else if (!endpoint.send(datagram)) {
                trace::failure("getstatus SendUDPCMD2", endpoint.lastError());
            } else {
                result.text = receive ? receive(endpoint, timeout) : endpoint.receiveFromDestination(timeout);
            }
            // Stamped after the receive and also after a failed send, so the next pacing counts
            // from the end of the latest attempt.
            markExchanged(server);
            if (!result.text.empty()) {
                result.outcome = ExchangeOutcome::Answer;
                break;
            }
            if (attempt + 1 >= t.maxAttempts)
                break;
            pauseBetweenAttempts(endpoint, t);
        }
        // A shutdown during the last attempt would otherwise be reported as Timeout. An answer
        // that did arrive is kept.
        if (!result.answered() && context.control && context.control->shutdown)
            result.outcome = ExchangeOutcome::Aborted;
    } catch (const std::exception& e) {
        trace::failure("getstatus SendUDPCMD", e.what());
    }
    return result;
}

} // namespace

int randomBelow(int bound)
{
    // Also keeps a zero bound away from the modulo below.
    if (bound <= 1)
        return 0;
    // One generator per thread needs no lock; mixing in the thread id gives threads that start at
    // the same moment different seeds.
    thread_local std::minstd_rand rng(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              std::hash<std::thread::id>{}(std::this_thread::get_id())));
    return static_cast<int>(rng() % static_cast<unsigned>(bound));
}

std::int32_t monotonicMs()
{
    using namespace std::chrono;
    // The narrowing turns the number negative once the clock passes about 24.8 days, so it is no
    // absolute time.
    return static_cast<std::int32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string rconDatagram(std::string_view password, std::string_view command)
{
    std::string out(kOob);
    out += "rcon \"";
    out += password;
    out += "\" ";
    out += command;
    return out;
}

ExchangeReply sendRconCommand(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view command,
                              const ExchangeContext& context)
{
    // The empty receiver makes the exchange take a single datagram from the destination.
    return exchange(endpoint, server, serverIndex, command, true, context, {});
}

ExchangeReply sendRconCommand(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view command,
                              const ExchangeContext& context, const ReplyReceiver& receive)
{
    return exchange(endpoint, server, serverIndex, command, true, context, receive);
}

ExchangeReply sendRawText(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view text,
                          const ExchangeContext& context)
{
    return exchange(endpoint, server, serverIndex, text, false, context, {});
}

void paceExchange(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeTiming& timing)
{
    const Clock::time_point last = server.read([](const ServerState& s) { return s.status.lastExchange; });
    const int wait = pacingWaitMs(last, Clock::now(), timing.pacingMs, randomBelow(timing.jitterMs));
    trace::line("UDPc " + std::to_string(serverIndex) + " " + std::to_string(wait));
    if (wait > 0)
        pause(endpoint, wait);
    // Late replies of an earlier exchange and anything a flood left queued go before the request.
    endpoint.discardPending();
}

int pacingWaitMs(Clock::time_point last, Clock::time_point now, int pacingMs, int jitterMs)
{
    // With a pacing of 600 ms, 450 ms elapsed and a jitter of 37, the wait is 150 + 37 = 187 ms.
    // At 600 ms elapsed or more it is 0 and the jitter is dropped too.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    const long long rest = pacingMs - elapsed;
    return rest > 0 ? static_cast<int>(rest) + jitterMs : 0;
}

void pauseBetweenAttempts(UdpEndpoint& endpoint, const ExchangeTiming& timing)
{
    pause(endpoint, timing.retryPauseMs + randomBelow(timing.jitterMs));
}

bool abortRequested(const ExchangeContext& context, int serverIndex)
{
    // The caller's own token counts even without a control block. Shutdown stops every exchange
    // that has a control block, while the shared abort flag applies only without a token and only
    // to the selected server.
    if (context.cancel && context.cancel->load())
        return true;
    if (!context.control)
        return false;
    if (context.control->shutdown.load())
        return true;
    return !context.cancel && context.control->abortFlag.load() && context.control->selectedIndex.load() == serverIndex;
}

void markExchanged(Server& server)
{
    server.update([](ServerState& s) { s.status.lastExchange = Clock::now(); });
}

std::vector<std::string> receiveRest(UdpEndpoint& endpoint, const ExchangeTiming& timing,
                                     const std::function<bool()>& stop, std::size_t maxBytes)
{
    std::vector<std::string> rest;
    // One deadline for the whole collection; each single wait below is cut to what is left of it.
    const std::int32_t deadline = monotonicMs() + timing.restDeadlineMs;
    std::size_t bytes = 0;
    while (bytes < maxBytes && !(stop && stop())) {
        const std::int32_t left = deadline - monotonicMs();
        if (left <= 0)
            break;
        std::string d = endpoint.receiveFromDestination(std::min(timing.restMs, static_cast<int>(left)));
        if (d.empty())
            break;
        // Keeps the total at maxBytes exactly: with a limit of 100 and 90 bytes taken, a datagram
        // of 25 is cut to 10 and the loop ends.
        if (d.size() > maxBytes - bytes)
            d.resize(maxBytes - bytes);
        bytes += d.size();
        rest.push_back(std::move(d));
    }
    // Tells a reply that hit the size or time limit from one that simply went quiet.
    if (bytes >= maxBytes || deadline - monotonicMs() <= 0)
        trace::line("long reply cut after " + std::to_string(bytes) + " bytes");
    return rest;
}

} // namespace korvix
