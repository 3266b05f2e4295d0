#pragma once

#include "core/Exchange.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// The milliseconds of a "sleep" pseudo-command ("sleep6000"), or nullopt for an ordinary line.
std::optional<int> sleepCommandMs(std::string_view line);

// A pseudo-command put before a removal line that follows a reading pause: that line goes out only if
// the slot is still held by the player meant — his GUID, or his name where the server gives no GUID —
// as a player table read after the pause shows (one table serves all checks until the next pause).
struct HolderCheck
{
    int slot = -1;
    std::string guid;
    std::string name;
};
std::string holderCheckLine(const HolderCheck& check);
std::optional<HolderCheck> holderCheckOf(std::string_view line);
// The lines with a check put before each removal ("clientkick N", "banclient N", "tempbanclient N")
// that follows a pause and whose slot has one of the checks.
std::vector<std::string> withHolderChecks(const std::vector<std::string>& lines,
                                          const std::vector<HolderCheck>& checks);

// Why a checked line was not sent.
struct HolderChange
{
    enum class Kind { Unreadable, Empty, Other } kind = Kind::Unreadable;
    std::string holder; // the player now in the slot (Other)
};

// What differs between the polling worker's and the command line's run of queued lines.
struct CommandLineHooks
{
    // Waits out a "sleepN" line; a run without it does not wait.
    std::function<void(int ms)> pause;
    // Asked before every line; true ends the run there.
    std::function<bool()> stopRequested;
    // Given every sent line with what came back; false ends the run after that line. Without it every
    // line is sent, answered or not.
    std::function<bool(std::string_view line, const ExchangeReply& reply)> accept;
    // Around each exchange, for a busy indicator.
    std::function<void()> sending;
    std::function<void()> sent;
    // A holder check failed: the line it guards is not sent.
    std::function<void(const HolderCheck& meant, const std::string& line, const HolderChange& change)> notSent;
};

// Sends the lines to the server one by one, in order, waiting on "sleepN" lines instead of sending
// them and leaving out a line whose holder check the slot no longer passes (it counts as done). Gives how many lines were done (pauses included) before the run ended: all of them, or the
// position of the line where it stopped or that was not accepted.
std::size_t sendCommandLines(UdpEndpoint& endpoint, Server& server, int serverIndex,
                             const std::vector<std::string>& lines, const ExchangeContext& context,
                             const CommandLineHooks& hooks);

} // namespace korvix
