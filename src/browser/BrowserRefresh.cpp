/*
 * Runs one refresh in a fixed order: old probes end, the list is emptied, the master is asked, and
 * its servers fill the list before new probes start.
 */
#include "BrowserRefresh.h"

#include "browser/FoundServers.h"
#include "browser/ServerProbes.h"

namespace korvix {

RefreshResult refreshFoundServers(FoundServerList& list, ServerProbes& probes, UdpEndpoint& endpoint,
                                  const std::vector<MasterAddress>& masters, std::string_view protocol,
                                  const IpRanges* ranges, bool probe, int masterWaitMs, const MasterLimits& limits,
                                  const std::function<bool()>& stop)
{
    // Comes first, since a probe still running could write its result into a record of the new
    // list.
    probes.stopAndWait();
    list.clear();
    RefreshResult result;
    const auto master = findMaster(masters, protocol);
    if (!master)
        return result;
    const MasterReply reply = queryMaster(endpoint, *master, protocol, masterWaitMs, limits, stop);
    if (reply.stopped) {
        result.outcome = RefreshOutcome::Stopped;
        return result;
    }
    // Set before the answer is checked, so a query that hit a limit without any reply reports cut
    // along with NoAnswer.
    result.cut = reply.cut;
    if (!reply.answered) {
        result.outcome = RefreshOutcome::NoAnswer;
        return result;
    }
    list.replace(foundServersFrom(reply.servers, protocol, ranges));
    result.outcome = RefreshOutcome::Started;
    result.servers = list.size();
    if (probe)
        probes.start(result.servers);
    return result;
}

} // namespace korvix
