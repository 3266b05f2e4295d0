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
};

// Sends the lines to the server one by one, in order, waiting on "sleepN" lines instead of sending
// them. Gives how many lines were done (pauses included) before the run ended: all of them, or the
// position of the line where it stopped or that was not accepted.
std::size_t sendCommandLines(UdpEndpoint& endpoint, Server& server, int serverIndex,
                             const std::vector<std::string>& lines, const ExchangeContext& context,
                             const CommandLineHooks& hooks);

} // namespace korvix
