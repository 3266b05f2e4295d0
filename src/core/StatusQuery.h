#pragma once

#include "core/Exchange.h"

#include <optional>

namespace korvix {

// What one status query ("getstatus") brought back.
struct StatusAnswer
{
    bool answered = false;     // a valid reply from the server's own address and port
    std::optional<int> ping;   // 999 when nothing came; unset when the reply's time cannot be told
    ServerVariables variables; // of a valid reply
    StatusPlayers players;     // of a valid reply
};

// Sends "getstatus" and waits for the reply, then drops stray datagrams for a short while so that the
// next query cannot take them. Touches no server.
StatusAnswer fetchStatus(UdpEndpoint& endpoint, const std::string& ip, int port, const ExchangeTiming& timing);

// The answer's ping and lists, applied to the server's status (online is the caller's to set).
void applyStatusAnswer(ServerStatus& status, StatusAnswer&& answer);

// fetchStatus for the server's address, applied; true when the server answered. The caller stores the
// result in `online` and runs applyStatusVariables.
bool queryStatus(UdpEndpoint& endpoint, Server& server, int serverIndex, const ExchangeContext& context = {});

} // namespace korvix
