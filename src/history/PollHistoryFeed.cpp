#include "PollHistoryFeed.h"

namespace korvix::history {
namespace {

std::string addressOf(const ServerState& s)
{
    return s.settings.ip + ':' + std::to_string(s.settings.port);
}

void fillSample(const ServerState& s, ServerSample& sample)
{
    sample.players = static_cast<int>(s.status.players.size());
    sample.maxClients = s.status.maxClients;
    sample.ping = s.status.ping;
    sample.map = s.status.mapName;
    sample.gametype = s.status.gametype;
}

} // namespace

bool PollHistoryFeed::knownAlready(const std::string& server, std::uint64_t fingerprint, Seconds now)
{
    std::lock_guard guard(m_lock);
    const auto found = m_lastSets.find(server);
    return found != m_lastSets.end() && found->second.fingerprint == fingerprint &&
           now - found->second.queued < m_recorder.options().unchangedInterval;
}

void PollHistoryFeed::noteQueued(const std::string& server, std::uint64_t fingerprint, Seconds now)
{
    std::lock_guard guard(m_lock);
    m_lastSets[server] = {fingerprint, now};
}

void PollHistoryFeed::serverPolled(const Server& server)
{
    if (!m_recorder.recording())
        return;
    const Seconds now = m_recorder.now();
    ServerSample sample;
    sample.time = now;
    sample.ping = kOfflinePing;
    SetFingerprint fingerprint;
    const bool online = server.read([&](const ServerState& s) {
        sample.server = addressOf(s);
        if (!s.status.online)
            return false;
        fillSample(s, sample);
        for (const MergedPlayer& p : s.status.players)
            fingerprint.add(p.guid, p.name, p.ip, p.countryCode, p.provider);
        return true;
    });
    if (!online) {
        m_recorder.submit(std::move(sample));
        return;
    }
    if (knownAlready(sample.server, fingerprint.value(), now)) {
        std::string address = sample.server;
        m_recorder.submitUnchanged(std::move(address), now, fingerprint.value(), std::move(sample));
        return;
    }
    // A new set: copied whole, with the state as it is now (it may have changed since the look).
    ServerPlayers players;
    players.time = now;
    SetFingerprint copied;
    server.read([&](const ServerState& s) {
        players.server = addressOf(s);
        players.players.reserve(s.status.players.size());
        for (const MergedPlayer& p : s.status.players) {
            players.players.push_back({p.guid, p.name, p.ip, p.countryCode, p.provider});
            copied.add(players.players.back());
        }
        fillSample(s, sample);
    });
    noteQueued(players.server, copied.value(), now);
    m_recorder.submit(std::move(players), std::move(sample));
}

} // namespace korvix::history
