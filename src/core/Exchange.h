#pragma once

#include "core/Server.h"
#include "core/UdpEndpoint.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvix {

// The words the main thread shares with every exchange: the "Abbruch" flag and the selected server.
struct ExchangeControl
{
    std::atomic<bool> abortFlag{false};
    std::atomic<int> selectedIndex{0};
    std::atomic<bool> shutdown{false}; // the program ends: every exchange stops
};

// Timing of the exchanges. The defaults are the games' needs; tests shorten them.
struct ExchangeTiming
{
    int pacingMs = 600;            // least time between two exchanges with one server
    int jitterMs = 100;            // random 0..jitter-1 added to the pacing and the retry pause
    int replyTimeoutMs = 2000;     // wait for a reply
    int mapReplyTimeoutMs = 20000; // commands starting with "map" load a level first
    int maxAttempts = 22;
    int retryPauseMs = 200;
    int statusDrainMs = 200;       // status query: wait for stray datagrams after the reply
    int rconStatusWindowMs = 6000; // rcon status: stop collecting after this
    int listingSecondMs = 1000;    // directory listing: wait for its second datagram
    int restMs = 300;              // further datagrams of a long print reply
    int restDeadlineMs = 10000;    // all further datagrams of one long reply
};

// The most bytes taken from the further datagrams of one long reply; what comes after is dropped.
inline constexpr std::size_t kMaxLongReplyBytes = 256 * 1024;

struct ExchangeContext
{
    ExchangeControl* control = nullptr; // no abort checks without it
    ExchangeTiming timing;
    // A direct exchange of the UI's own: its token ends it, and the workers' shared abort flag does not.
    const std::atomic<bool>* cancel = nullptr;
};

// How a direct exchange ended.
enum class ExchangeOutcome {
    Answer,     // the server replied
    Offline,    // the server is not online: nothing was sent
    NoPassword, // an rcon command for a server without an rcon password: nothing was sent
    Timeout,    // no reply after every attempt
    Aborted,    // "Abbruch" for this server, or the program ends
};

struct ExchangeReply
{
    ExchangeOutcome outcome = ExchangeOutcome::Timeout;
    std::string text; // the first reply datagram, header included; empty unless answered

    bool answered() const { return outcome == ExchangeOutcome::Answer; }
};

// Milliseconds of a monotonic clock, as a signed 32-bit number.
std::int32_t monotonicMs();
// A random number from 0 to bound - 1 for the waits' jitter (0 for a bound below 2).
int randomBelow(int bound);

// rcon framing: FF FF FF FF rcon "password" command. The password goes between the quotes unchanged.
std::string rconDatagram(std::string_view password, std::string_view command);

// Sends one rcon command to the server and returns its first reply datagram. Nothing is sent to a
// server that is not online or has no rcon password; the attempts end early when "Abbruch" is pressed
// while this is the selected server. Only datagrams from the server's own address and port count.
ExchangeReply sendRconCommand(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view command,
                              const ExchangeContext& context = {});
// The same for an unauthenticated out-of-band text.
ExchangeReply sendRawText(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view text,
                          const ExchangeContext& context = {});
// An rcon command whose reply may come in more than the first datagram: `receive` takes it within the
// attempt's reply timeout; an empty text makes the attempt count as unanswered.
using ReplyReceiver = std::function<std::string(UdpEndpoint& endpoint, int timeoutMs)>;
ExchangeReply sendRconCommand(UdpEndpoint& endpoint, Server& server, int serverIndex, std::string_view command,
                              const ExchangeContext& context, const ReplyReceiver& receive);
// Shared steps of the paced exchanges: wait until the pacing time has passed since the server's last
// exchange (plus a random bit), the pause between attempts, the abort check, and the time stamp.
void paceExchange(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeTiming& timing);
// The wait before an exchange with a server last exchanged with at `last`: the rest of the pacing
// time plus `jitterMs`, or none once the pacing time has passed.
int pacingWaitMs(Clock::time_point last, Clock::time_point now, int pacingMs, int jitterMs);
void pauseBetweenAttempts(UdpEndpoint& endpoint, const ExchangeTiming& timing);
bool abortRequested(const ExchangeContext& context, int serverIndex);
void markExchanged(Server& server);

// Further datagrams from the destination until one wait of `timing.restMs` stays empty, in arrival
// order; a server that keeps sending is cut off after `timing.restDeadlineMs` or `maxBytes`, and
// `stop` (the abort of an exchange) is asked between datagrams.
std::vector<std::string> receiveRest(UdpEndpoint& endpoint, const ExchangeTiming& timing,
                                     const std::function<bool()>& stop = {}, std::size_t maxBytes = kMaxLongReplyBytes);

} // namespace korvix
