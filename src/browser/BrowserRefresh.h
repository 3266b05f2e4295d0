#pragma once

#include "browser/MasterQuery.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvix {

class FoundServerList;
class IpRanges;
class ServerProbes;
class UdpEndpoint;

// How a refresh ended.
enum class RefreshOutcome {
    NoMaster, // no usable master for the protocol: the lists are empty, nothing is shown
    NoAnswer, // "Masterserver antwortet nicht!"
    Started,  // the records exist and the probes run
    Stopped,  // the stop request ended the master query: the lists stay empty
};

struct RefreshResult
{
    RefreshOutcome outcome = RefreshOutcome::NoMaster;
    std::size_t servers = 0;
    bool cut = false; // a limit of the master query ended it early; what came is kept
};

// The refresh of the browser: the probes of the last refresh are stopped, the lists emptied, the
// protocol's master asked, a record made for every server it lists (with its country when ranges are
// given), and the probes started (unless `probe` is false). Blocks while the master answers.
RefreshResult refreshFoundServers(FoundServerList& list, ServerProbes& probes, UdpEndpoint& endpoint,
                                  const std::vector<MasterAddress>& masters, std::string_view protocol,
                                  const IpRanges* ranges, bool probe = true, int masterWaitMs = 3000,
                                  const MasterLimits& limits = {}, const std::function<bool()>& stop = {});

} // namespace korvix
