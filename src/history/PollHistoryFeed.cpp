#include "PollHistoryFeed.h"

namespace korvix::history {

void PollHistoryFeed::serverPolled(const Server& server)
{
    if (!m_recorder.recording())
        return;
    const Seconds now = m_recorder.now();
    ServerPlayers players;
    ServerSample sample;
    const bool online = server.read([&](const ServerState& s) {
        std::string address = s.settings.ip + ':' + std::to_string(s.settings.port);
        sample.time = now;
        sample.ping = kOfflinePing;
        if (s.status.online) {
            players.players.reserve(s.status.players.size());
            for (const MergedPlayer& p : s.status.players)
                players.players.push_back({p.guid, p.name, p.ip, p.countryCode, p.provider});
            sample.players = static_cast<int>(s.status.players.size());
            sample.maxClients = s.status.maxClients;
            sample.ping = s.status.ping;
            sample.map = s.status.mapName;
            sample.gametype = s.status.gametype;
            players.time = now;
            players.server = address;
        }
        sample.server = std::move(address);
        return s.status.online;
    });
    if (online)
        m_recorder.submit(std::move(players), std::move(sample));
    else
        m_recorder.submit(std::move(sample));
}

} // namespace korvix::history
