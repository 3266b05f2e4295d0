#pragma once

#include "core/Exchange.h"

namespace korvix {

// One status query ("getstatus"). On a valid reply from the server's own address and port it rebuilds
// `serverinfo` and `playerinfo`, sets `ping` and returns true; a server that does not answer gets
// `ping` 999. The caller stores the result in `online` and runs applyStatusVariables.
bool queryStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context = {});

} // namespace korvix
