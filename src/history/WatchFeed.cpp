#include "history/WatchFeed.h"

namespace korvix::history {

void WatchFeed::serverPolled(const Server& server)
{
    if (!m_tracker.matcher())
        return;
    std::string address;
    std::vector<WatchedPlayer> players;
    const bool online = server.read([&](const ServerState& s) {
        if (!s.status.online)
            return false;
        address = s.settings.ip + ':' + std::to_string(s.settings.port);
        players.reserve(s.status.players.size());
        for (const MergedPlayer& p : s.status.players)
            players.push_back({p.guid, p.name, p.ip});
        return true;
    });
    if (!online)
        return;
    for (const auto& arrival : m_tracker.update(address, players))
        m_arrived(address, arrival);
}

} // namespace korvix::history
